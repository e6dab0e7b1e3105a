// Console expressions: the test and eval commands compute small expressions written in prefix
// notation across their arguments, such as + 2 3 or && $a ! $b.
#ifndef __C_EXPR_H__
#define __C_EXPR_H__

// Whether the whole text is a decimal number: an optional sign, digits with an optional point
// and fraction, or a point and a fraction, then an optional exponent. 1.5, -2, .5 and 3e10 are;
// 1., 0x10, 5e and the empty text are not.
bool IsFloat(const char *str);

#endif
