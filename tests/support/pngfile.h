// A smallest PNG file for tests that store chunks in one: the signature, a 1 x 1 greyscale IHDR and
// one IDAT, written to the stream's current position. The caller appends its chunks and IEND.
#ifndef TESTS_SUPPORT_PNGFILE_H
#define TESTS_SUPPORT_PNGFILE_H

#include <stdio.h>

namespace testsupport
{

void WriteTinyPNGStart(FILE *file);

}

#endif
