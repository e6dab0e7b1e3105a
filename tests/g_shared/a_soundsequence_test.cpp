// Sound sequence things: a thing of an environment sequence plays it when activated and stops it
// when deactivated; things whose sequences share a slot leave one slot actor behind, whose one
// sequence picks among their choices.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/definitions.h"
#include "support/soundlevel.h"

#include "a_soundsequence.h"
#include "actor.h"
#include "dthinker.h"
#include "s_sndseq.h"

using namespace testsupport;

namespace
{

const char *const Info = "one dsone\ntwo dstwo\n$limit one 0\n$limit two 0\n";

const char *const Seqs =
	":Wind\n environment 3\n slot Outside\n playrepeat one\nend\n"
	":Rain\n environment 4\n slot Outside\n playrepeat two\nend\n"
	":Outside\n randomsequence\nend\n"
	":Drip\n environment 5\n playrepeat one\nend\n";

class SoundSequenceThings : public ::testing::Test
{
protected:
	void SetUp() override
	{
		snd.reset(new SoundLevel(ResourcesPath(), { "DSONE", "DSTWO" }, Info, Seqs, 2, 1));
		ASSERT_TRUE(snd->ok) << snd->error;
	}
	void TearDown() override
	{
		snd.reset();
	}
	AActor *Thing(int sequence, int mode = 0)
	{
		AActor *mo = AActor::StaticSpawn(PClass::FindClass("SoundSequence"), 64 * FRACUNIT, 64 * FRACUNIT, 0, NO_REPLACE);
		mo->args[0] = sequence;
		mo->args[1] = mode;
		return mo;
	}
	// The running sequence whose source is the actor, or null.
	static DSeqNode *SequenceOf(AActor *mo)
	{
		for (DSeqNode *n = DSeqNode::FirstSequence(); n != nullptr; n = n->NextSequence())
		{
			if (n->Source() == mo) return n;
		}
		return nullptr;
	}
	// The choices a running sequence picks among, read through a class that may name them.
	struct ChoiceReader : DSeqNode
	{
		static unsigned Of(DSeqNode *node) { return (node->*(&ChoiceReader::m_SequenceChoices)).Size(); }
	};
	template<class T> static int Count()
	{
		int n = 0;
		TThinkerIterator<T> it;
		while (it.Next() != nullptr) ++n;
		return n;
	}

	std::unique_ptr<SoundLevel> snd;
};

}

TEST_F(SoundSequenceThings, AThingPlaysItsSequenceWhileActive)
{
	AActor *drip = Thing(5);
	snd->Tic();
	EXPECT_EQ(Count<ASoundSequence>(), 1) << "without a slot the thing stays";
	EXPECT_EQ(SequenceOf(drip), nullptr) << "and waits to be activated";
	drip->Activate(nullptr);
	snd->Tic();
	ASSERT_NE(SequenceOf(drip), nullptr);
	EXPECT_EQ(SequenceOf(drip)->GetSequenceName(), FName("Drip"));
	drip->Deactivate(nullptr);
	EXPECT_EQ(SequenceOf(drip), nullptr);
}

TEST_F(SoundSequenceThings, ThingsOfOneSlotLeaveOneSlotActor)
{
	Thing(3);
	Thing(4);
	snd->Tic(2);
	EXPECT_EQ(Count<ASoundSequence>(), 0) << "slotted things give their choice and go";
	ASSERT_EQ(Count<ASoundSequenceSlot>(), 1);
	TThinkerIterator<ASoundSequenceSlot> it;
	ASoundSequenceSlot *holder = it.Next();
	ASSERT_NE(holder->Sequence, nullptr);
	EXPECT_EQ(holder->Sequence->GetSequenceName(), FName("Outside"));
	EXPECT_EQ(ChoiceReader::Of(holder->Sequence), 2u) << "each thing's sequence is a choice";

	// A third thing of the slot joins the same holder.
	Thing(3);
	snd->Tic();
	EXPECT_EQ(Count<ASoundSequenceSlot>(), 1);
	EXPECT_EQ(ChoiceReader::Of(holder->Sequence), 3u);
}
