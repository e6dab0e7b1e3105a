// The engine's lock definitions read as a game reads them, and a table of keys and locks checked
// against them, for the tests of the games' data.
#ifndef TESTS_SUPPORT_GAMELOCKS_H
#define TESTS_SUPPORT_GAMELOCKS_H

#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "definitions.h"

#include "a_keys.h"
#include "actor.h"
#include "engineerrors.h"
#include "sc_man.h"

namespace testsupport
{

// A lock, the keys a body holds, and whether the lock opens for them.
struct LockCase
{
	int lock;
	std::vector<const char *> keys;
	bool opens;
};

#ifdef TARVEL_TEST_DATA
// Forgets every lock and reads the engine's lock files in order; "" or the first file's error.
inline std::string ReadLockResources(std::initializer_list<const char *> files)
{
	ClearLocks();
	for (const char *file : files)
	{
		std::string text = ReadResource(file);
		if (text.empty()) return std::string(file) + ": missing";
		try
		{
			FScanner sc;
			sc.OpenString("LOCKDEFS", text.c_str());
			P_ParseLockDefs(sc);
		}
		catch (CRecoverableError &err)
		{
			return std::string(file) + ": " + err.GetMessage();
		}
	}
	return "";
}
#endif

// For each case a new body of the class gets the case's keys; the lock must open or stay shut.
template <class Cases>
void ExpectLockCases(const char *holderClass, const Cases &cases)
{
	for (const LockCase &c : cases)
	{
		AActor *holder = AActor::StaticSpawn(Class(holderClass), 128 * FRACUNIT, 128 * FRACUNIT, 0, NO_REPLACE);
		ASSERT_NE(holder, nullptr) << holderClass;
		for (const char *key : c.keys) ASSERT_NE(holder->GiveInventoryType(Class(key)), nullptr) << key;
		EXPECT_EQ(P_CheckKeys(holder, c.lock, false), c.opens) << "lock " << c.lock << " with "
			<< (c.keys.empty() ? "nothing" : c.keys[0]);
		holder->Destroy();
	}
}

}

#endif
