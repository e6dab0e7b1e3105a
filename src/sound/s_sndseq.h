// Sound sequence definitions (SNDSEQ): small scripts of sound commands that moving doors,
// platforms, polyobjects and sequence things run while they move. Each sequence is compiled into
// 32-bit command words (opcode in the low 8 bits, a signed 24-bit operand above); its index in
// Sequences is its number everywhere. Numbered sequences of the older map formats reach them
// through one translation table per kind.
#ifndef __S_SNDSEQ_H__
#define __S_SNDSEQ_H__

#include "name.h"
#include "dobject.h"
#include "s_sound.h"
#include "basictypes.h"
#include "tarray.h"

// Kinds of numbered sequences: the first three are translated through SeqTrans, SEQ_NOTRANS
// numbers are used directly.
enum seqtype_t
{
	SEQ_PLATFORM,
	SEQ_DOOR,
	SEQ_ENVIRONMENT,
	SEQ_NUMSEQTYPES,
	SEQ_NOTRANS
};

// Command opcodes of the compiled words.
enum
{
	SS_CMD_NONE,
	SS_CMD_PLAY,
	SS_CMD_WAITUNTILDONE,
	SS_CMD_PLAYTIME,			// never written
	SS_CMD_PLAYREPEAT,
	SS_CMD_PLAYLOOP,
	SS_CMD_DELAY,
	SS_CMD_DELAYRAND,
	SS_CMD_VOLUME,
	SS_CMD_VOLUMEREL,
	SS_CMD_VOLUMERAND,
	SS_CMD_STOPSOUND,
	SS_CMD_ATTENUATION,
	SS_CMD_RANDOMSEQUENCE,
	SS_CMD_BRANCH,
	SS_CMD_LAST2NOP,
	SS_CMD_SELECT,
	SS_CMD_END
};

inline int GetCommand(DWORD word) { return int(word & 255); }
inline int GetData(DWORD word) { return int32_t(word) >> 8; }
inline DWORD MakeCommand(int command, int data) { return (DWORD(data) << 8) | DWORD(command & 255); }

// One compiled sequence, allocated as one block with its script words.
struct FSoundSequence
{
	FName Name;
	FName Slot;				// NAME_None when not given
	FSoundID StopSound;		// 0 none, -1 "nostopcutoff"
	DWORD Script[1];		// ends with SS_CMD_END

	// A record of count script words (the final SS_CMD_END not included).
	static FSoundSequence *Allocate(unsigned count);
	static void Free(FSoundSequence *seq);
};

// The sequence table; it frees its records when cleared and when destroyed.
class FSoundSequencePtrArray : public TArray<FSoundSequence *>
{
public:
	~FSoundSequencePtrArray() { Release(); }
	void Release();
};

extern FSoundSequencePtrArray Sequences;
extern int SeqTrans[SEQ_NUMSEQTYPES][64];

// Reads every SNDSEQ lump from scratch, then a map's own lump (-1: none).
void S_ParseSndSeq(int levellump);
void S_ClearSndSeq();
// The last sequence of that name, -1 when none. The text form creates no name.
int FindSequence(FName seqname);
int FindSequence(const char *searchname);
// Translates a number of the first three kinds; true when it ends on a sequence.
bool TwiddleSeqNum(int &sequence, seqtype_t type);
FName SN_GetSequenceSlot(int sequence, seqtype_t type);
// Whether both modes lead to the same sequence through the sequence's choices.
bool SN_AreModesSame(int sequence, seqtype_t type, int mode1, int mode2);
bool SN_AreModesSame(FName name, int mode1, int mode2);
// Marks the stop sound and every sound the sequence plays as used.
void SN_MarkPrecacheSounds(int sequence, seqtype_t type);
// A position in a sequence's script as a count of words from its start.
ptrdiff_t SN_GetSequenceOffset(int sequence, const DWORD *sequencePtr);
// The choice of a "[" sequence for the mode; once, or followed until it no longer changes.
int FindMode(int seqnum, int mode);
int FindModeDeep(int seqnum, int mode);


// ---------------------------------------------------------------------------------------------
// Running sequences: one collected node per source (an actor, a polyobject or one channel of a
// sector), all in one list that the sound update ticks. The list head is a collector root.

class AActor;
struct sector_t;
struct FPolyObj;
class FArchive;

class DSeqNode : public DObject
{
	DECLARE_POINTY_CLASS(DSeqNode, DObject)
public:
	void Serialize(FArchive &arc) override;
	void Destroy() override;
	void StopAndDestroy();
	void Tick();
	void ChangeData(int seqOffset, int delayTics, float volume, FSoundID currentSoundID);
	void AddChoice(int seqnum, seqtype_t type);
	int GetModeNum() const { return m_ModeNum; }
	FName GetSequenceName() const;
	static void StaticMarkHead();

	virtual void MakeSound(int /*loop*/, FSoundID /*id*/) {}
	virtual void *Source() { return nullptr; }
	virtual bool IsPlaying() { return false; }
	virtual DSeqNode *SpawnChild(int /*seqnum*/) { return nullptr; }

	static DSeqNode *FirstSequence() { return SequenceListHead; }
	DSeqNode *NextSequence() const { return m_Next; }
	static void SerializeSequences(FArchive &arc);

protected:
	DSeqNode();
	DSeqNode(int sequence, int modenum);
	// Starts the sequence from its first word with the volume and attenuation reset.
	void ActivateSequence(int sequence);
	// Leaves the node on its end word with no stop sound: its next tic ends it quietly. For records
	// of a savegame that cannot be brought back.
	void Drop();
	static float ClampVolume(float volume);

	const DWORD *m_SequencePtr;
	int m_Sequence;
	FSoundID m_CurrentSoundID;
	FSoundID m_StopSound;
	int m_DelayUntilTic;
	float m_Volume;
	float m_Atten;
	int m_ModeNum;
	TArray<int> m_SequenceChoices;
	TObjPtr<DSeqNode> m_ChildSeqNode;
	TObjPtr<DSeqNode> m_ParentSeqNode;

private:
	static DSeqNode *SequenceListHead;
	DSeqNode *m_Next, *m_Prev;
	friend void SN_StopAllSequences();
	friend void SN_UpdateActiveSequences();
	friend void SN_ChangeNodeData(int nodeNum, int seqOffset, int delayTics, float volume, int currentSoundID);
};

// The number of running nodes.
extern int ActiveSequences;

DSeqNode *SN_StartSequence(AActor *mobj, int sequence, seqtype_t type, int modenum, bool nostop = false);
DSeqNode *SN_StartSequence(AActor *mobj, const char *name, int modenum);
DSeqNode *SN_StartSequence(AActor *mobj, FName seqname, int modenum);
DSeqNode *SN_StartSequence(sector_t *sector, int chan, int sequence, seqtype_t type, int modenum, bool nostop = false);
DSeqNode *SN_StartSequence(sector_t *sector, int chan, const char *name, int modenum);
DSeqNode *SN_StartSequence(sector_t *sector, int chan, FName seqname, int modenum);
DSeqNode *SN_StartSequence(FPolyObj *poly, int sequence, seqtype_t type, int modenum, bool nostop = false);
DSeqNode *SN_StartSequence(FPolyObj *poly, const char *name, int modenum);
void SN_StopSequence(AActor *mobj);
void SN_StopSequence(sector_t *sector, int chan);
void SN_StopSequence(FPolyObj *poly);
DSeqNode *SN_CheckSequence(sector_t *sector, int chan);
bool SN_IsMakingLoopingSound(sector_t *sector);
void SN_UpdateActiveSequences();
void SN_StopAllSequences();
void SN_ChangeNodeData(int nodeNum, int seqOffset, int delayTics, float volume, int currentSoundID);

#endif
