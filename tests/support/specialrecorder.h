// A line special of the test's own: while a recorder lives, special number 250 records its first
// argument (a name the test gives) in the order the specials ran, and reports its second argument
// as its success.
#ifndef TESTS_SUPPORT_SPECIALRECORDER_H
#define TESTS_SUPPORT_SPECIALRECORDER_H

#include <vector>

#include "p_lnspec.h"

namespace testsupport
{

class SpecialRecorder
{
public:
	static const int Special = 250;

	SpecialRecorder()
	{
		Names().clear();
		LineSpecials[Special] = Record;
	}
	~SpecialRecorder()
	{
		LineSpecials[Special] = nullptr;
	}
	SpecialRecorder(const SpecialRecorder &) = delete;
	SpecialRecorder &operator=(const SpecialRecorder &) = delete;

	// The names recorded so far.
	static std::vector<int> &Names()
	{
		static std::vector<int> names;
		return names;
	}

private:
	static int Record(line_t *, AActor *, bool, int name, int succeeds, int, int, int)
	{
		Names().push_back(name);
		return succeeds;
	}
};

}

#endif
