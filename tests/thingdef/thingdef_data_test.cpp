// The registries of the definition language: native variables found by owner and name, properties
// by name in any case, and flag names by bit and word.

#include <stddef.h>
#include <stdint.h>

#include <gtest/gtest.h>

#include "actor.h"
#include "thingdef.h"

// offsetof of an actor field, as the registrations take it.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// Each row: a variable name, the class asked about (null: the global scope), and the place the
// variable must be found at, or -1 when there is none. A member is never a global: its place is an
// offset, which read as an address would write into low memory.
struct VariableCase { const char *name; const PClass *cls; intptr_t address; };

TEST(DefinitionRegistries, VariablesAreFoundOnlyWithTheirOwner)
{
	InitThingdef();
	const VariableCase cases[] = {
		{ "health", RUNTIME_CLASS(AActor), intptr_t(offsetof(AActor, health)) },
		{ "HEALTH", RUNTIME_CLASS(AActor), intptr_t(offsetof(AActor, health)) },
		{ "momx", RUNTIME_CLASS(AActor), intptr_t(offsetof(AActor, velx)) },
		{ "floorz", RUNTIME_CLASS(AActor), intptr_t(offsetof(AActor, floorz)) },
		{ "health", nullptr, -1 },
		{ "testglobalvar", RUNTIME_CLASS(AActor), -1 },
		{ "nosuchvar", RUNTIME_CLASS(AActor), -1 },
	};
	for (const VariableCase &c : cases)
	{
		FVariableInfo *vi = FindVariable(c.name, c.cls);
		if (c.address < 0)
		{
			EXPECT_EQ(vi, nullptr) << c.name;
			continue;
		}
		ASSERT_NE(vi, nullptr) << c.name;
		EXPECT_EQ(vi->owner, c.cls) << c.name;
		EXPECT_EQ(vi->address, c.address) << c.name;
	}
	FVariableInfo *global = FindVariable("testglobalvar", nullptr);
	ASSERT_NE(global, nullptr);
	EXPECT_EQ(global->owner, nullptr);
}

TEST(DefinitionRegistries, PropertiesAreFoundInAnyCase)
{
	InitThingdef();
	FPropertyInfo *health = FindProperty("HEALTH");
	ASSERT_NE(health, nullptr);
	EXPECT_STREQ(health->name, "health");
	EXPECT_EQ(health->cls, RUNTIME_CLASS(AActor));
	FPropertyInfo *jumpz = FindProperty("PLAYER.JUMPZ");
	ASSERT_NE(jumpz, nullptr);
	EXPECT_EQ(FindProperty("player.jumpz"), jumpz);
	EXPECT_EQ(FindProperty("jumpz"), nullptr);
	EXPECT_EQ(FindProperty("spawnid")->category, int(CAT_INFO));
	EXPECT_EQ(FindProperty("health")->category, int(CAT_PROPERTY));
}

// Two names for one bit give the first in the sorted table; a bit without a name is unknown.
TEST(DefinitionRegistries, FlagNamesByBitAndWord)
{
	InitThingdef();
	const int flags4 = int(offsetof(AActor, flags4));
	const int flags = int(offsetof(AActor, flags));
	EXPECT_STREQ(GetFlagName(1u << 24, flags4), "DONTHARMCLASS");
	EXPECT_STREQ(GetFlagName(1u << 1, flags), "SOLID");
	EXPECT_STREQ(GetFlagName(1u << 13, flags), "(unknown)");
	EXPECT_STREQ(GetFlagName(1u << 1, flags4), "QUICKTORETALIATE");
}
