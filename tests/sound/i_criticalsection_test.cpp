// The music lock: recursive on one thread, and it holds another thread back until left.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>

#include "i_criticalsection.h"

TEST(CriticalSection, IsRecursive)
{
	FCriticalSection cs;
	cs.Enter();
	cs.Enter();
	cs.Leave();
	cs.Leave();
	// Free again: another thread can take it.
	std::atomic<bool> taken(false);
	std::thread t([&] { cs.Enter(); taken = true; cs.Leave(); });
	t.join();
	EXPECT_TRUE(taken);
}

TEST(CriticalSection, WaitingThreadProceedsAfterLeave)
{
	FCriticalSection cs;
	std::atomic<int> stage(0);
	cs.Enter();
	std::thread stream([&] {
		stage = 1;
		cs.Enter();
		stage = 2;
		cs.Leave();
	});
	while (stage.load() == 0) std::this_thread::yield();
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_EQ(stage.load(), 1);	// still waiting in Enter
	cs.Leave();
	stream.join();
	EXPECT_EQ(stage.load(), 2);
}

TEST(CriticalSection, GuardLeavesOnScopeExit)
{
	FCriticalSection cs;
	{
		FCriticalSectionGuard g(cs);
	}
	std::atomic<bool> taken(false);
	std::thread t([&] { FCriticalSectionGuard g(cs); taken = true; });
	t.join();
	EXPECT_TRUE(taken);
}
