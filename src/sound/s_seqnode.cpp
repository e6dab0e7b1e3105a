// Running sound sequences: the nodes that execute a compiled sequence for an actor, a polyobject
// or one channel of a sector, their global list, starting and stopping them, the interpreter of
// the command words, random child sequences, mode choices and their savegame records.

#include "s_sndseq.h"
#include "actor.h"
#include "c_dispatch.h"
#include "d_player.h"
#include "gamestat.h"
#include "farchive.h"
#include "g_level.h"
#include "m_clampint.h"
#include "m_random.h"
#include "po_man.h"
#include "r_defs.h"
#include "basictypes.h"
#include "dobject.h"
#include "errorexits.h"
#include "name.h"
#include "printing.h"
#include "s_sound.h"
#include "tarray.h"

#include <unordered_set>

static FRandom pr_sndseq("SndSeq");

DSeqNode *DSeqNode::SequenceListHead;
// Raised by ActivateSequence and lowered by DSeqNode::Destroy, so every activation needs one
// matching decrement. At zero SN_UpdateActiveSequences skips the list altogether.
int ActiveSequences;

// A script that jumps back without ever ending its tic would run forever inside one tic; no
// sensible sequence executes this many words at once.
enum { MAX_COMMANDS_PER_TIC = 1024 };

// Plays a sequence on an actor's body channel. The base class interprets the script and calls back
// through MakeSound, IsPlaying and SpawnChild for what depends on the source.
class DSeqActorNode : public DSeqNode
{
	DECLARE_POINTY_CLASS(DSeqActorNode, DSeqNode)
public:
	DSeqActorNode(AActor *actor, int sequence, int modenum)
		: DSeqNode(sequence, modenum), m_Actor(actor)
	{
	}
	void Serialize(FArchive &arc) override
	{
		Super::Serialize(arc);
		arc << m_Actor;
		// Super::Serialize has already activated the sequence by now, which Drop needs to find the
		// end word.
		if (arc.IsLoading() && m_Actor == nullptr)
		{
			Drop();
		}
	}
	// The stop sound's value decides how the node ends: negative leaves the current sound running,
	// 0 cuts it, and 1 or more cuts it and plays that sound. The cut has to come first, since both
	// use the same channel and would otherwise silence the stop sound.
	void Destroy() override
	{
		if (m_StopSound >= 0 && m_Actor != nullptr)
		{
			S_StopSound(m_Actor, CHAN_BODY);
		}
		if (m_StopSound >= 1)
		{
			MakeSound(0, m_StopSound);
		}
		Super::Destroy();
	}
	void MakeSound(int loop, FSoundID id) override
	{
		if (m_Actor != nullptr)
		{
			// The volume commands may push m_Volume outside 0 to 1; it is limited only here, so
			// later relative changes still work from the full value.
			S_Sound(m_Actor, CHAN_BODY | loop, id, ClampVolume(m_Volume), m_Atten);
		}
	}
	void *Source() override
	{
		return m_Actor;
	}
	bool IsPlaying() override
	{
		return S_IsActorPlayingSomething(m_Actor, CHAN_BODY, m_CurrentSoundID);
	}
	DSeqNode *SpawnChild(int seqnum) override
	{
		// The last argument keeps SN_StartSequence from stopping what already runs on this actor,
		// which would include the parent that is asking for the child.
		return SN_StartSequence(m_Actor, seqnum, SEQ_NOTRANS, m_ModeNum, true);
	}

private:
	DSeqActorNode() {}
	TObjPtr<AActor> m_Actor;
};

// The same scheme for a polyobject. The pointer is a plain one that is not declared to the garbage
// collector, and the methods check it for null because loading may not find the polyobject.
class DSeqPolyNode : public DSeqNode
{
	DECLARE_CLASS(DSeqPolyNode, DSeqNode)
public:
	DSeqPolyNode(FPolyObj *poly, int sequence, int modenum)
		: DSeqNode(sequence, modenum), m_Poly(poly)
	{
	}
	// The polyobject as its index in the level's array; a node whose polyobject is missing ends
	// at its first tic after loading.
	void Serialize(FArchive &arc) override
	{
		Super::Serialize(arc);
		arc << m_Poly;
		if (arc.IsLoading() && m_Poly == nullptr)
		{
			Drop();
		}
	}
	void Destroy() override
	{
		if (m_StopSound >= 0 && m_Poly != nullptr)
		{
			S_StopSound(m_Poly, CHAN_BODY);
		}
		if (m_StopSound >= 1)
		{
			MakeSound(0, m_StopSound);
		}
		Super::Destroy();
	}
	void MakeSound(int loop, FSoundID id) override
	{
		if (m_Poly != nullptr)
		{
			S_Sound(m_Poly, CHAN_BODY | loop, id, ClampVolume(m_Volume), m_Atten);
		}
	}
	void *Source() override
	{
		return m_Poly;
	}
	bool IsPlaying() override
	{
		return m_Poly != nullptr && S_GetSoundPlayingInfo(m_Poly, m_CurrentSoundID);
	}
	DSeqNode *SpawnChild(int seqnum) override
	{
		return m_Poly != nullptr ? SN_StartSequence(m_Poly, seqnum, SEQ_NOTRANS, m_ModeNum, true) : nullptr;
	}

private:
	DSeqPolyNode() {}
	FPolyObj *m_Poly;
};

// Runs a sequence on one channel of a sector, so a sector can have several at once, one for each
// channel number.
class DSeqSectorNode : public DSeqNode
{
	DECLARE_CLASS(DSeqSectorNode, DSeqNode)
public:
	DSeqSectorNode(sector_t *sec, int chan, int sequence, int modenum)
		: DSeqNode(sequence, modenum), Channel(chan), m_Sector(sec)
	{
	}
	void Serialize(FArchive &arc) override
	{
		Super::Serialize(arc);
		arc << m_Sector << Channel;
		if (arc.IsLoading() && m_Sector == nullptr)
		{
			Drop();
		}
	}
	void Destroy() override
	{
		if (m_StopSound >= 0 && m_Sector != nullptr)
		{
			S_StopSound(m_Sector, Channel & 7);
		}
		if (m_StopSound >= 1)
		{
			MakeSound(0, m_StopSound);
		}
		Super::Destroy();
	}
	void MakeSound(int loop, FSoundID id) override
	{
		// The low three bits hold the channel number and survive each call; the flags above them
		// are replaced. SN_IsMakingLoopingSound later reads the looping flag from here, so Channel
		// has to be stored and not just passed on.
		Channel = (Channel & 7) | CHAN_AREA_SOUND | loop;
		if (m_Sector != nullptr)
		{
			S_Sound(m_Sector, Channel, id, ClampVolume(m_Volume), m_Atten);
		}
	}
	void *Source() override
	{
		return m_Sector;
	}
	bool IsPlaying() override
	{
		return m_Sector != nullptr && S_GetSoundPlayingInfo(m_Sector, m_CurrentSoundID);
	}
	DSeqNode *SpawnChild(int seqnum) override
	{
		return m_Sector != nullptr ? SN_StartSequence(m_Sector, Channel, seqnum, SEQ_NOTRANS, m_ModeNum, true) : nullptr;
	}

	int Channel;

private:
	DSeqSectorNode() {}
	sector_t *m_Sector;
};

// The garbage collector follows the pointers listed here. Only the list head is marked as a root,
// so m_Next is what keeps the other running nodes alive.
IMPLEMENT_POINTY_CLASS(DSeqNode)
	DECLARE_POINTER(m_ChildSeqNode)
	DECLARE_POINTER(m_ParentSeqNode)
	DECLARE_POINTER(m_Next)
	DECLARE_POINTER(m_Prev)
END_POINTERS

IMPLEMENT_POINTY_CLASS(DSeqActorNode)
	DECLARE_POINTER(m_Actor)
END_POINTERS

IMPLEMENT_CLASS(DSeqPolyNode)
IMPLEMENT_CLASS(DSeqSectorNode)

float DSeqNode::ClampVolume(float volume)
{
	return volume < 0 ? 0.f : volume > 1 ? 1.f : volume;
}

// The number of words of a sequence's script up to and including its end word. The words after
// a play-loop, a random delay and a random volume, and the pairs of a choice, are data.
static unsigned ScriptLength(int sequence)
{
	// Relies on the script having an end word, as nothing else stops the walk. Data words must be
	// stepped over because one could look like a command: a choice with 3 pairs takes 1 + 2 * 3 =
	// 7 words.
	const DWORD *script = Sequences[sequence]->Script;
	unsigned i = 0;
	for (;;)
	{
		int cmd = GetCommand(script[i]);
		if (cmd == SS_CMD_END)
		{
			return i + 1;
		}
		if (cmd == SS_CMD_PLAYLOOP || cmd == SS_CMD_DELAYRAND || cmd == SS_CMD_VOLUMERAND)
		{
			i += 2;
		}
		else if (cmd == SS_CMD_SELECT)
		{
			i += 1 + 2 * unsigned(GetData(script[i]));
		}
		else
		{
			i += 1;
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Nodes

void DSeqNode::StaticMarkHead()
{
	GC::Mark(SequenceListHead);
}

DSeqNode::DSeqNode()
	: m_SequencePtr(nullptr), m_Sequence(-1), m_CurrentSoundID(0), m_StopSound(0), m_DelayUntilTic(0),
	m_Volume(1), m_Atten(ATTN_IDLE), m_ModeNum(0), m_ChildSeqNode(nullptr), m_ParentSeqNode(nullptr),
	m_Next(nullptr), m_Prev(nullptr)
{
	// Running nodes may have no owner but the list, so its head has to be a root or the collector
	// would free them in the middle of a sequence.
	GC::AddRootMarker(GC::ROOT_SoundSequences, StaticMarkHead);
}

// New nodes go in at the head. One started while SN_UpdateActiveSequences walks the list is
// therefore behind the walk and first runs on the next tic.
DSeqNode::DSeqNode(int sequence, int modenum)
	: DSeqNode()
{
	m_ModeNum = modenum;
	ActivateSequence(sequence);
	if (SequenceListHead == nullptr)
	{
		SequenceListHead = this;
	}
	else
	{
		SequenceListHead->m_Prev = this;
		// The barriers tell the incremental collector about each pointer stored, so that it does
		// not miss an object linked in during a collection.
		GC::WriteBarrier(SequenceListHead->m_Prev);
		m_Next = SequenceListHead;
		GC::WriteBarrier(this, m_Next);
		SequenceListHead = this;
	}
	GC::WriteBarrier(SequenceListHead);
}

// Puts the node at the first word with default volume and attenuation. It also counts the node as
// active, so a caller that switches a running node to another sequence must lower the count first.
// Choices added earlier are kept.
void DSeqNode::ActivateSequence(int sequence)
{
	m_SequencePtr = Sequences[sequence]->Script;
	m_Sequence = sequence;
	m_DelayUntilTic = 0;
	m_StopSound = Sequences[sequence]->StopSound;
	m_CurrentSoundID = 0;
	m_Volume = 1;
	m_Atten = ATTN_IDLE;
	++ActiveSequences;
}

// Leaves the node on its sequence's end word, so its next tic ends it quietly.
void DSeqNode::Drop()
{
	// Without a valid sequence there is no end word to point at, and only the stop sound and the
	// delay are cleared.
	if (m_Sequence >= 0 && unsigned(m_Sequence) < Sequences.Size() && Sequences[m_Sequence] != nullptr)
	{
		m_SequencePtr = Sequences[m_Sequence]->Script + ScriptLength(m_Sequence) - 1;
	}
	m_StopSound = 0;
	m_DelayUntilTic = 0;
}

FName DSeqNode::GetSequenceName() const
{
	return Sequences[m_Sequence]->Name;
}

void DSeqNode::AddChoice(int seqnum, seqtype_t type)
{
	if (TwiddleSeqNum(seqnum, type))
	{
		m_SequenceChoices.Push(seqnum);
	}
}

void DSeqNode::Destroy()
{
	// A node already marked for deletion has left the list; going on would lower ActiveSequences a
	// second time.
	if (ObjectFlags & OF_EuthanizeMe)
	{
		return;
	}
	DSeqNode *parent = m_ParentSeqNode;
	if (parent != nullptr && parent->m_ChildSeqNode == this)
	{
		// The parent has been waiting on its random-sequence word while this child ran. Moving it
		// past that word lets its script continue.
		parent->m_SequencePtr++;
		parent->m_ChildSeqNode = nullptr;
		m_ParentSeqNode = nullptr;
	}
	if (SequenceListHead == this)
	{
		SequenceListHead = m_Next;
		GC::WriteBarrier(m_Next);
	}
	if (m_Prev != nullptr)
	{
		m_Prev->m_Next = m_Next;
		GC::WriteBarrier(m_Prev, m_Next);
	}
	if (m_Next != nullptr)
	{
		m_Next->m_Prev = m_Prev;
		GC::WriteBarrier(m_Next, m_Prev);
	}
	// The links are cleared here, which is why every walk over the list reads the next node before
	// it lets the current one end.
	m_Next = m_Prev = nullptr;
	--ActiveSequences;
	Super::Destroy();
}

void DSeqNode::StopAndDestroy()
{
	// Children first, deepest first. A child starts with no choices of its own, so chains stay
	// short; one that a damaged savegame closed into a ring ends where it meets itself.
	TArray<DSeqNode *> chain;
	for (DSeqNode *node = this; node != nullptr && !(node->ObjectFlags & OF_EuthanizeMe); node = node->m_ChildSeqNode)
	{
		bool seen = false;
		for (unsigned i = 0; i < chain.Size(); ++i)
		{
			seen = seen || chain[i] == node;
		}
		if (seen)
		{
			break;
		}
		chain.Push(node);
	}
	// Destroying a child clears its parent's link to it, so the chain was collected beforehand and
	// is now taken from the back.
	for (unsigned i = chain.Size(); i-- > 0; )
	{
		chain[i]->Destroy();
	}
}

void DSeqNode::Tick()
{
	if (level.time < m_DelayUntilTic)
	{
		return;
	}
	const DWORD *script = Sequences[m_Sequence]->Script;
	const DWORD *end = script + ScriptLength(m_Sequence);
	// A node that uses up the limit is not destroyed: it stops where it is and goes on from
	// m_SequencePtr at the next tic.
	for (int executed = 0; executed < MAX_COMMANDS_PER_TIC; ++executed)
	{
		// Checked before every word, because a branch or a skip may have moved the position out of
		// the script.
		if (m_SequencePtr < script || m_SequencePtr >= end)
		{
			Printf("Corrupted sound sequence: %s\n", Sequences[m_Sequence]->Name.GetChars());
			Destroy();
			return;
		}
		int cmd = GetCommand(*m_SequencePtr);
		int data = GetData(*m_SequencePtr);
		switch (cmd)
		{
		case SS_CMD_NONE:
			m_SequencePtr++;
			break;

		case SS_CMD_PLAY:
			// A sound with the current ID that is still playing is not started again; the script
			// just moves on.
			if (!IsPlaying())
			{
				m_CurrentSoundID = FSoundID(data);
				MakeSound(0, m_CurrentSoundID);
			}
			m_SequencePtr++;
			break;

		case SS_CMD_WAITUNTILDONE:
			if (IsPlaying())
			{
				return;
			}
			m_SequencePtr++;
			m_CurrentSoundID = 0;
			break;

		case SS_CMD_PLAYREPEAT:
			if (!IsPlaying())
			{
				m_CurrentSoundID = FSoundID(data);
				MakeSound(CHAN_LOOPING, m_CurrentSoundID);
			}
			// The position stays on this word, so the node never gets past it by itself. Each tic
			// checks the sound again and restarts it if it has ended.
			return;

		case SS_CMD_PLAYLOOP:
			m_CurrentSoundID = FSoundID(data);
			MakeSound(0, m_CurrentSoundID);
			// The word after the command is the interval in tics, and the position does not move.
			// With 35 there, a sound started at tic 100 is started again at 135 and 170, whether
			// or not the last one has finished.
			m_DelayUntilTic = level.time + int(m_SequencePtr[1]);
			return;

		case SS_CMD_DELAY:
			m_DelayUntilTic = level.time + data;
			m_SequencePtr++;
			m_CurrentSoundID = 0;
			return;

		case SS_CMD_DELAYRAND:
		{
			// A whole 32-bit draw: a byte would cut every range above 256 tics short.
			int range = int(m_SequencePtr[1]);
			// With data 10 and range 20 the wait is 10 to 29 tics. A range of zero or less adds
			// nothing and draws no random number.
			m_DelayUntilTic = level.time + data + (range > 0 ? pr_sndseq(range) : 0);
			m_SequencePtr += 2;
			m_CurrentSoundID = 0;
			return;
		}

		case SS_CMD_VOLUME:
			// Volumes are fixed point with 65536 as full volume, so 32768 gives 0.5.
			m_Volume = float(data) / 65536.f;
			m_SequencePtr++;
			break;

		case SS_CMD_VOLUMEREL:
			m_Volume += float(data) / 65536.f;
			m_SequencePtr++;
			break;

		case SS_CMD_VOLUMERAND:
		{
			int range = int(m_SequencePtr[1]);
			int byte = pr_sndseq();
			// The random part is at most (range - 1) / 255: a range of 51 adds between 0 and 50 /
			// 255, about 0.2.
			m_Volume = float(data) / 65536.f + (range > 0 ? float(byte % range) / 255.f : 0.f);
			m_SequencePtr += 2;
			break;
		}

		case SS_CMD_STOPSOUND:
			// Halts here until the node is stopped.
			return;

		case SS_CMD_ATTENUATION:
			m_Atten = float(data) / 65536.f;
			m_SequencePtr++;
			break;

		case SS_CMD_RANDOMSEQUENCE:
			// With no choices there is nothing to wait for, so the word is passed over.
			if (m_SequenceChoices.Size() == 0)
			{
				m_SequencePtr++;
				break;
			}
			if (m_ChildSeqNode == nullptr)
			{
				int choice = pr_sndseq() % m_SequenceChoices.Size();
				// A choice can be negative when a savegame named a sequence that no longer exists.
				// It is treated like a child that failed to start, and the script goes on.
				DSeqNode *child = m_SequenceChoices[choice] >= 0 ? SpawnChild(m_SequenceChoices[choice]) : nullptr;
				if (child == nullptr)
				{
					m_SequencePtr++;
					break;
				}
				m_ChildSeqNode = child;
				GC::WriteBarrier(this, child);
				// The child starts with the defaults from ActivateSequence, so the parent's
				// present volume and attenuation are handed over before its first tic.
				child->m_Volume = m_Volume;
				child->m_Atten = m_Atten;
				child->m_ParentSeqNode = this;
				GC::WriteBarrier(child, this);
			}
			// Waits on this word for as long as the child lives; the child's Destroy moves the
			// position on.
			return;

		case SS_CMD_BRANCH:
			// The distance counts back from the branch word itself: data 3 at word 5 leads to word
			// 2.
			m_SequencePtr -= data;
			break;

		case SS_CMD_LAST2NOP:
		{
			// A once-only delay: it and this word become no-ops for every later pass.
			DWORD *word = &Sequences[m_Sequence]->Script[m_SequencePtr - script];
			if (word > Sequences[m_Sequence]->Script)
			{
				word[-1] = MakeCommand(SS_CMD_NONE, 0);
			}
			word[0] = MakeCommand(SS_CMD_NONE, 0);
			m_SequencePtr++;
			break;
		}

		case SS_CMD_SELECT:
		{
			int count = data;
			bool switched = false;
			for (int i = 0; i < count && !switched; ++i)
			{
				// Each pair is a mode number followed by a sequence name. A matching mode whose
				// sequence does not exist is ignored, and later pairs are still tried.
				if (int(m_SequencePtr[1 + i * 2]) == m_ModeNum)
				{
					int seqnum = FindSequence(FName(ENamedName(m_SequencePtr[2 + i * 2])));
					if (seqnum >= 0)
					{
						// ActivateSequence counts the node again although it is already counted,
						// so the count is lowered first.
						--ActiveSequences;
						ActivateSequence(seqnum);
						// The bounds must follow the node to its new script, or the check at the
						// top of the loop would take the new position for corruption. Setting
						// switched also ends the search, as m_SequencePtr no longer points at the
						// pairs.
						script = Sequences[m_Sequence]->Script;
						end = script + ScriptLength(m_Sequence);
						switched = true;
					}
				}
			}
			if (!switched)
			{
				m_SequencePtr += 1 + 2 * count;
			}
			break;
		}

		case SS_CMD_END:
			Destroy();
			return;

		default:
			Printf("Corrupted sound sequence: %s\n", Sequences[m_Sequence]->Name.GetChars());
			Destroy();
			return;
		}
	}
}

void DSeqNode::ChangeData(int seqOffset, int delayTics, float volume, FSoundID currentSoundID)
{
	m_DelayUntilTic = level.time + delayTics;
	m_Volume = volume;
	unsigned length = ScriptLength(m_Sequence);
	// The offset is relative to the current word. In a script of 10 words, a node at word 7 with
	// offset 5 would land on 12 and is put on word 9, the end word, instead.
	ptrdiff_t pos = m_SequencePtr - Sequences[m_Sequence]->Script + seqOffset;
	// A position outside the script leaves the node at its end word.
	m_SequencePtr = Sequences[m_Sequence]->Script + (pos < 0 || pos >= ptrdiff_t(length) ? length - 1 : pos);
	m_CurrentSoundID = currentSoundID;
}

// ---------------------------------------------------------------------------------------------
// Savegames

void DSeqNode::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	if (arc.IsStoring())
	{
		// The position is saved as an offset and the sequence by name, since neither the script's
		// address nor its index need be the same when the game is loaded.
		SDWORD offset = SDWORD(SN_GetSequenceOffset(m_Sequence, m_SequencePtr));
		SDWORD delay = m_DelayUntilTic;
		float volume = m_Volume, atten = m_Atten;
		arc << offset << delay << volume << atten << m_ModeNum << m_Next << m_Prev << m_ChildSeqNode
			<< m_ParentSeqNode << m_CurrentSoundID;
		FName name = Sequences[m_Sequence]->Name;
		arc << name;
		arc.WriteCount(m_SequenceChoices.Size());
		for (unsigned i = 0; i < m_SequenceChoices.Size(); ++i)
		{
			FName choice = m_SequenceChoices[i] >= 0 ? Sequences[m_SequenceChoices[i]]->Name : FName(NAME_None);
			arc << choice;
		}
	}
	else
	{
		// Read into locals because ActivateSequence, which needs the name that comes last, resets
		// these members. The stop sound is not in the record and comes from the sequence's
		// definition.
		SDWORD offset, delay;
		float volume, atten;
		FSoundID sound;
		FName name;
		arc << offset << delay << volume << atten << m_ModeNum << m_Next << m_Prev << m_ChildSeqNode
			<< m_ParentSeqNode << sound << name;
		int seqnum = FindSequence(name);
		if (seqnum < 0)
		{
			I_Error("Unknown sound sequence '%s'\n", name.GetChars());
		}
		ActivateSequence(seqnum);
		// A position outside the script drops this sequence, not the load.
		if (offset < 0 || unsigned(offset) >= ScriptLength(seqnum))
		{
			Drop();
		}
		else
		{
			m_SequencePtr += offset;
			m_DelayUntilTic = delay;
			m_Volume = volume;
			m_Atten = atten;
			m_CurrentSoundID = sound;
		}
		// The choices are read for a dropped node too, since the records that follow depend on the
		// archive's position.
		DWORD count = arc.ReadCount();
		m_SequenceChoices.Clear();
		for (DWORD i = 0; i < count; ++i)
		{
			FName choice;
			arc << choice;
			m_SequenceChoices.Push(FindSequence(choice));
		}
	}
}

void DSeqNode::SerializeSequences(FArchive &arc)
{
	GC::AddRootMarker(GC::ROOT_SoundSequences, StaticMarkHead);
	arc << SequenceListHead;
	if (arc.IsLoading())
	{
		// The links came from the file: a list that meets itself again is cut there, and the
		// backward links and the count are made to match the list as it runs forward.
		// Looked up in a set: a save may hold a great many of them.
		std::unordered_set<DSeqNode *> nodes;
		DSeqNode *prev = nullptr;
		for (DSeqNode *node = SequenceListHead; node != nullptr; node = node->m_Next)
		{
			if (!nodes.insert(node).second)
			{
				// prev is set here, because a node can only be met again after at least one was
				// visited.
				prev->m_Next = nullptr;
				break;
			}
			node->m_Prev = prev;
			prev = node;
		}
		// Replaces the count that ActivateSequence raised while the nodes were loading, so nodes
		// outside the list are not included.
		ActiveSequences = int(nodes.size());
	}
}

// ---------------------------------------------------------------------------------------------
// Starting and stopping

DSeqNode *SN_StartSequence(AActor *actor, int sequence, seqtype_t type, int modenum, bool nostop)
{
	// The old sequence is stopped before the new one is checked, so an invalid number still
	// silences the actor.
	if (!nostop)
	{
		SN_StopSequence(actor);
	}
	if (actor == nullptr || !TwiddleSeqNum(sequence, type))
	{
		return nullptr;
	}
	return new DSeqActorNode(actor, sequence, modenum);
}

DSeqNode *SN_StartSequence(AActor *actor, const char *name, int modenum)
{
	// An unknown name returns before the numbered overload is reached, so whatever the actor is
	// playing goes on.
	int seqnum = FindSequence(name);
	return seqnum >= 0 ? SN_StartSequence(actor, seqnum, SEQ_NOTRANS, modenum) : nullptr;
}

DSeqNode *SN_StartSequence(AActor *actor, FName name, int modenum)
{
	int seqnum = FindSequence(name);
	return seqnum >= 0 ? SN_StartSequence(actor, seqnum, SEQ_NOTRANS, modenum) : nullptr;
}

DSeqNode *SN_StartSequence(sector_t *sector, int chan, int sequence, seqtype_t type, int modenum, bool nostop)
{
	// Only the sequence on this channel is stopped; those on the sector's other channels continue.
	if (!nostop)
	{
		SN_StopSequence(sector, chan);
	}
	if (sector == nullptr || !TwiddleSeqNum(sequence, type))
	{
		return nullptr;
	}
	return new DSeqSectorNode(sector, chan, sequence, modenum);
}

DSeqNode *SN_StartSequence(sector_t *sector, int chan, const char *name, int modenum)
{
	int seqnum = FindSequence(name);
	return seqnum >= 0 ? SN_StartSequence(sector, chan, seqnum, SEQ_NOTRANS, modenum) : nullptr;
}

DSeqNode *SN_StartSequence(sector_t *sector, int chan, FName name, int modenum)
{
	int seqnum = FindSequence(name);
	return seqnum >= 0 ? SN_StartSequence(sector, chan, seqnum, SEQ_NOTRANS, modenum) : nullptr;
}

DSeqNode *SN_StartSequence(FPolyObj *poly, int sequence, seqtype_t type, int modenum, bool nostop)
{
	if (!nostop)
	{
		SN_StopSequence(poly);
	}
	if (poly == nullptr || !TwiddleSeqNum(sequence, type))
	{
		return nullptr;
	}
	return new DSeqPolyNode(poly, sequence, modenum);
}

DSeqNode *SN_StartSequence(FPolyObj *poly, const char *name, int modenum)
{
	int seqnum = FindSequence(name);
	return seqnum >= 0 ? SN_StartSequence(poly, seqnum, SEQ_NOTRANS, modenum) : nullptr;
}

static void StopSource(void *source)
{
	// A node whose actor is gone also reports a null source, so a null argument would match and
	// end it.
	if (source == nullptr)
	{
		return;
	}
	DSeqNode *node = DSeqNode::FirstSequence();
	while (node != nullptr)
	{
		// Read first, because destroying the node clears its links. A child started by a node was
		// put in ahead of it, so ending the two together does not remove this next one.
		DSeqNode *next = node->NextSequence();
		if (node->Source() == source)
		{
			node->StopAndDestroy();
		}
		node = next;
	}
}

void SN_StopSequence(AActor *actor)
{
	StopSource(actor);
}

void SN_StopSequence(FPolyObj *poly)
{
	StopSource(poly);
}

DSeqNode *SN_CheckSequence(sector_t *sector, int chan)
{
	for (DSeqNode *node = DSeqNode::FirstSequence(); node != nullptr; node = node->NextSequence())
	{
		// The class is tested before the cast, as only sector nodes have a Channel. The flags are
		// masked off for the comparison, so chan must be 0 to 7 to match.
		if (node->Source() == sector && node->IsKindOf(RUNTIME_CLASS(DSeqSectorNode)) &&
			(static_cast<DSeqSectorNode *>(node)->Channel & 7) == chan)
		{
			return node;
		}
	}
	return nullptr;
}

void SN_StopSequence(sector_t *sector, int chan)
{
	DSeqNode *node = SN_CheckSequence(sector, chan);
	if (node != nullptr)
	{
		node->StopAndDestroy();
	}
}

bool SN_IsMakingLoopingSound(sector_t *sector)
{
	for (DSeqNode *node = DSeqNode::FirstSequence(); node != nullptr; node = node->NextSequence())
	{
		if (node->Source() == sector && node->IsKindOf(RUNTIME_CLASS(DSeqSectorNode)))
		{
			// The answer comes from the first node found for the sector, the most recently started
			// one, and reflects the last sound it made.
			return (static_cast<DSeqSectorNode *>(node)->Channel & CHAN_LOOPING) != 0;
		}
	}
	return false;
}

void SN_UpdateActiveSequences()
{
	if (ActiveSequences == 0 || paused)
	{
		return;
	}
	DSeqNode *node = DSeqNode::SequenceListHead;
	while (node != nullptr)
	{
		// Tick may destroy the node and clear its link, so the next one is read beforehand.
		DSeqNode *next = node->m_Next;
		node->Tick();
		node = next;
	}
}

void SN_StopAllSequences()
{
	DSeqNode *node = DSeqNode::SequenceListHead;
	while (node != nullptr)
	{
		DSeqNode *next = node->m_Next;
		// Zero still cuts the current sound but keeps the stop sound from being played. Children
		// are in the list themselves, so a plain Destroy on each node is enough.
		node->m_StopSound = 0;
		node->Destroy();
		node = next;
	}
}

void SN_ChangeNodeData(int nodeNum, int seqOffset, int delayTics, float volume, int currentSoundID)
{
	DSeqNode *node = DSeqNode::SequenceListHead;
	// Counts from the head of the list, so nodeNum depends on the list's order; a number past the
	// end changes nothing.
	for (int i = 0; i < nodeNum && node != nullptr; ++i)
	{
		node = node->m_Next;
	}
	if (node != nullptr)
	{
		node->ChangeData(seqOffset, delayTics, volume, FSoundID(currentSoundID));
	}
}

CCMD(playsequence)
{
	if (argv.argc() < 2 || argv.argc() > 3)
	{
		Printf("Usage: playsequence <sound sequence name> [choice number]\n");
		return;
	}
	if (players[consoleplayer].mo != nullptr)
	{
		// The cast selects the overload for actors. Without a choice number the mode is 0.
		SN_StartSequence((AActor *)players[consoleplayer].mo, argv[1], argv.argc() > 2 ? ClampedDigits(argv[2]) : 0);
	}
}
