// Reading a tag list of DrawTexture or DrawText: tag numbers each followed by one argument, ended by
// DrawTag_End. DrawTag_MoreTags carries a pointer to another list, which replaces the current one.
// The reader works on copies, so a list can be read any number of times.
#ifndef __V_DRAWTAGS_H__
#define __V_DRAWTAGS_H__

#include <stdarg.h>
#include <stdint.h>

#include "v_video.h"

class FTagReader
{
public:
	// A list whose first tag was passed apart from the rest.
	FTagReader(uint32_t first, va_list rest)
		: Tag(first)
	{
		va_copy(List, rest);
		Follow();
	}
	// A list that begins with its first tag.
	explicit FTagReader(va_list list)
	{
		va_copy(List, list);
		Tag = va_arg(List, uint32_t);
		Follow();
	}
	~FTagReader()
	{
		va_end(List);
	}
	FTagReader(const FTagReader &) = delete;
	FTagReader &operator=(const FTagReader &) = delete;

	uint32_t Tag;	// the current tag; DrawTag_End at the end

	int Int() { return va_arg(List, int); }
	double Double() { return va_arg(List, double); }
	void *Pointer() { return va_arg(List, void *); }
	uint32_t UInt() { return va_arg(List, uint32_t); }

	// After the current tag's argument was read: on to the next tag.
	void Next()
	{
		Tag = va_arg(List, uint32_t);
		Follow();
	}

private:
	// Continues in the list that DrawTag_MoreTags points to.
	void Follow()
	{
		while (Tag == DrawTag_MoreTags)
		{
			va_list *more = static_cast<va_list *>(va_arg(List, void *));
			va_end(List);
			va_copy(List, *more);
			Tag = va_arg(List, uint32_t);
		}
	}

	va_list List;
};

#endif
