// Vectors and degree angles: the exact bits of lengths, unit vectors and scalar operations, which
// follow from multiplying by reciprocals and from the precision of the component type.
#include <gtest/gtest.h>
#include <math.h>
#include <type_traits>
#include "vectors.h"

// Pins down the layout and arithmetic of the vector templates, then of angles held in plain
// degrees and of a matrix built from an axis and an angle. Each test builds its own values and
// shares no state, so order does not matter. Vector results are compared exactly, so even a
// last-bit change in how they are computed fails; the rotated vectors get a tolerance instead.
static_assert(sizeof(TVector3<float>) == 3 * sizeof(float), "a float vector is three floats");
static_assert(sizeof(TVector2<double>) == 2 * sizeof(double), "a double vector is two doubles");
static_assert(std::is_trivially_copyable<TVector3<float>>::value, "vectors copy as plain bytes");
// A default-constructed vector therefore holds indeterminate components, which must be set before
// they are read.
static_assert(std::is_trivially_default_constructible<TVector2<float>>::value, "default construction writes nothing");

TEST(Vectors, LengthUnitAndResize)
{
	TVector3<double> v(3, 4, 0);
	EXPECT_EQ(v.Length(), 5.0);
	EXPECT_EQ(v.LengthSquared(), 25.0);

	TVector3<double> r = v;
	// The length is 5, so every component is scaled by 10 / 5 = 2.
	r.Resize(10);
	EXPECT_EQ(r, TVector3<double>(6, 8, 0));

	TVector3<double> u = v.Unit();
	// 3 * (1 / 5.0) gives this value, while 3 / 5.0 would give 0.6.
	EXPECT_EQ(u.X, 0.6000000000000001);
	EXPECT_EQ(v.X, 3.0);	// Unit leaves the vector alone

	TVector3<double> &self = v.MakeUnit();
	EXPECT_EQ(&self, &v);
	EXPECT_EQ(v.X, 0.6000000000000001);
	EXPECT_EQ(v.Y, 0.8);
	EXPECT_EQ(v.Z, 0.0);

	TVector2<double> v2(3, 4);
	// The two-component MakeUnit returns the length from before scaling, not a reference to the
	// vector.
	EXPECT_EQ(v2.MakeUnit(), 5.0);
	EXPECT_EQ(v2.X, 0.6000000000000001);
	EXPECT_EQ(v2.Y, 0.8);
}

TEST(Vectors, ZeroLengthStaysZero)
{
	TVector3<double> z(0, 0, 0);
	// Zero length needs its own path: 0 times the reciprocal of 0 would be NaN.
	EXPECT_EQ(z.Unit(), TVector3<double>(0, 0, 0));
	z.MakeUnit();
	EXPECT_EQ(z, TVector3<double>(0, 0, 0));

	// The float square of 1e-30 vanishes, so the length is 0 and the vector becomes zero.
	TVector3<float> tiny(1e-30, 0, 0);
	EXPECT_EQ(tiny.Length(), 0.0);
	tiny.MakeUnit();
	EXPECT_EQ(tiny.X, 0.f);
	TVector3<float> tiny2(1e-30, 0, 0);
	EXPECT_EQ(tiny2.Unit().X, 0.f);

	TVector2<double> z2(0, 0);
	EXPECT_EQ(z2.MakeUnit(), 0.0);
	EXPECT_EQ(z2, TVector2<double>(0, 0));
}

TEST(Vectors, CrossAndDotProducts)
{
	EXPECT_EQ(TVector3<double>(1, 0, 0) ^ TVector3<double>(0, 1, 0), TVector3<double>(0, 0, 1));
	// Swapping the operands flips the sign, so the order matters to callers.
	EXPECT_EQ(TVector3<double>(0, 1, 0) ^ TVector3<double>(1, 0, 0), TVector3<double>(0, 0, -1));
	EXPECT_EQ(TVector3<float>(1, 0, 0) ^ TVector3<float>(0, 1, 0), TVector3<float>(0, 0, 1));
	EXPECT_EQ(TVector3<double>(1, 2, 3) | TVector3<double>(4, 5, 6), 32.0);
}

TEST(Vectors, DivisionMultipliesByTheReciprocal)
{
	TVector3<double> v = TVector3<double>(5, 5, 5) / 3;
	// 1 / 3 is rounded first, so the product lands one step below 5.0 / 3, which is
	// 1.6666666666666667.
	EXPECT_EQ(v.X, 1.6666666666666665);
	EXPECT_EQ(v.Z, 1.6666666666666665);
	TVector3<double> w(5, 5, 5);
	w /= 3;
	EXPECT_EQ(w, v);
}

TEST(Vectors, FloatScalarProductsRoundOnce)
{
	TVector3<float> v(0.1, 0.2, 0.3);
	EXPECT_EQ(v.X, 0.1f);
	EXPECT_EQ(v.Y, 0.2f);
	EXPECT_EQ(v.Z, 0.3f);
	v *= 10;
	// 0.3f lies slightly above 0.3, and ten times it falls exactly halfway between 3 and the next
	// float; the tie goes to 3.
	EXPECT_EQ(v, TVector3<float>(1, 2, 3));

	TVector3<float> p = TVector3<float>(0.1, 0.2, 0.3) * 10.0;
	EXPECT_EQ(p, TVector3<float>(1, 2, 3));
}

TEST(Vectors, FloatLengthUsesSinglePrecision)
{
	TVector3<float> v(1, 1, 1);
	EXPECT_EQ(v.Length(), (double)sqrtf(3.f));
	// Fails if the root is taken in double precision.
	EXPECT_NE(v.Length(), sqrt(3.0));
	EXPECT_EQ(TVector2<float>(3, 4).Length(), 5.0);
}

TEST(Vectors, IndexingAndConstruction)
{
	TVector3<double> v(1, 2, 3);
	EXPECT_EQ(v[0], 1.0);
	EXPECT_EQ(v[1], 2.0);
	v[2] = 9;
	EXPECT_EQ(v.Z, 9.0);
	const TVector3<float> cf(4, 5, 6);
	EXPECT_EQ(cf[2], 6.f);

	TVector2<double> flat(TVector3<double>(1, 2, 3));
	EXPECT_EQ(flat, TVector2<double>(1, 2));

	TVector3<float> zf(1, 2, 3);
	zf.Zero();
	EXPECT_EQ(zf, TVector3<float>(0, 0, 0));
}

TEST(Vectors, SumsDifferencesAndNegation)
{
	TVector3<double> a(1, 2, 3), b(0.5, -1, 4);
	EXPECT_EQ(a + b, TVector3<double>(1.5, 1, 7));
	EXPECT_EQ(a - b, TVector3<double>(0.5, 3, -1));
	a += b;
	EXPECT_EQ(a, TVector3<double>(1.5, 1, 7));

	TVector3<double> n = -TVector3<double>(0, 1, -2);
	// -0 compares equal to 0, so only the sign bit shows the difference; subtracting from 0 would
	// give +0.
	EXPECT_TRUE(signbit(n.X));	// 0 becomes -0
	EXPECT_EQ(n.Y, -1.0);
	EXPECT_EQ(n.Z, 2.0);

	TVector2<double> d2(1, -2);
	d2 *= 3;
	EXPECT_EQ(-d2, TVector2<double>(-3, 6));
}

TEST(Angles, DegreesAddWithoutWrapping)
{
	TAngle<double> a(350);
	a += TAngle<double>(20);
	// Wrapping would give 10 here.
	EXPECT_EQ(a.Degrees, 370.0);
	TAngle<double> b = a;
	EXPECT_EQ(b.Degrees, 370.0);
	EXPECT_EQ((b - TAngle<double>(10)).Degrees, 360.0);
}

TEST(Matrices, RotationAboutAnAxis)
{
	// Each row: axis, degrees, the vector turned and where it must end up.
	struct Case { DVector3 axis; double degrees; DVector3 v, expect; };
	// Makes the diagonal axis unit length: 0.5 + 0.5 = 1.
	const double h = sqrt(0.5);
	const Case cases[] = {
		{ DVector3(0, 0, 1), 90, DVector3(1, 0, 0), DVector3(0, 1, 0) },
		{ DVector3(0, 0, 1), 180, DVector3(1, 2, 3), DVector3(-1, -2, 3) },
		{ DVector3(1, 0, 0), 90, DVector3(0, 1, 0), DVector3(0, 0, 1) },
		{ DVector3(0, 1, 0), 90, DVector3(0, 0, 1), DVector3(1, 0, 0) },
		{ DVector3(h, h, 0), 360, DVector3(3, -1, 2), DVector3(3, -1, 2) },
		{ DVector3(h, h, 0), 77, DVector3(2, 2, 0), DVector3(2, 2, 0) },	// the axis itself stays
	};
	for (const Case &c : cases)
	{
		// The matrix stands left of the vector, and positive angles follow the right-hand rule: 90
		// degrees about Z takes X to Y.
		DVector3 r = DMatrix3x3(c.axis, DAngle(c.degrees)) * c.v;
		// Pi is inexact in a double, so terms that should cancel may leave tiny residues.
		EXPECT_NEAR(r.X, c.expect.X, 1e-12) << c.degrees;
		EXPECT_NEAR(r.Y, c.expect.Y, 1e-12) << c.degrees;
		EXPECT_NEAR(r.Z, c.expect.Z, 1e-12) << c.degrees;
		// A rotation preserves length, which also catches stray scaling.
		EXPECT_NEAR(r.Length(), c.v.Length(), 1e-12) << c.degrees;
	}
	EXPECT_DOUBLE_EQ(ToRadians(180), M_PI);
}
