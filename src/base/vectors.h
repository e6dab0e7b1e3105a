// Two- and three-component vectors and a degree angle for the places that compute in floating
// point instead of fixed_t (slope normals, sound positions, aiming, Build map import, the automap).
// They are plain values with no base and no other data: a TVector3<float> is exactly three
// consecutive floats, and the sound driver hands &X to the sound library as its own vector type.
// Default construction leaves the fields unset.
//
// Precision rules (they matter for demos): scalars are always double; a float vector widens each
// component to double for a scalar product and rounds the result to float once; sums, differences,
// negations, cross products and sums of squares are computed in the component type. Division by
// a scalar multiplies by its reciprocal, computed once.
#ifndef __VECTORS_H__
#define __VECTORS_H__

#include <math.h>

template<class T> struct TVector3;

template<class T>
struct TVector2
{
	T X, Y;

	TVector2() = default;

	TVector2(double x, double y)
		: X(T(x)), Y(T(y))
	{
	}

	// The horizontal part of a 3D vector.
	TVector2(const TVector3<T> &v)
		: X(v.X), Y(v.Y)
	{
	}

	template<class U>
	explicit TVector2(const TVector2<U> &v)
		: X(T(v.X)), Y(T(v.Y))
	{
	}

	TVector2(const TVector2 &other) = default;
	TVector2 &operator=(const TVector2 &other) = default;

	void Zero()
	{
		X = Y = T(0);
	}

	T &operator[](int index)
	{
		return index == 0 ? X : Y;
	}

	const T &operator[](int index) const
	{
		return index == 0 ? X : Y;
	}

	bool operator==(const TVector2 &other) const
	{
		return X == other.X && Y == other.Y;
	}

	bool operator!=(const TVector2 &other) const
	{
		return !(*this == other);
	}

	TVector2 operator-() const
	{
		return TVector2(-X, -Y);
	}

	TVector2 operator+(const TVector2 &other) const
	{
		return TVector2(X + other.X, Y + other.Y);
	}

	TVector2 operator-(const TVector2 &other) const
	{
		return TVector2(X - other.X, Y - other.Y);
	}

	TVector2 &operator+=(const TVector2 &other)
	{
		X += other.X; Y += other.Y;
		return *this;
	}

	TVector2 &operator-=(const TVector2 &other)
	{
		X -= other.X; Y -= other.Y;
		return *this;
	}

	TVector2 &operator*=(double scale)
	{
		X = T(X * scale); Y = T(Y * scale);
		return *this;
	}

	TVector2 &operator/=(double scale)
	{
		return *this *= 1 / scale;
	}

	TVector2 operator/(double scale) const
	{
		TVector2 v = *this;
		return v /= scale;
	}

	// Dot product.
	double operator|(const TVector2 &other) const
	{
		return X * other.X + Y * other.Y;
	}

	double LengthSquared() const
	{
		return X * X + Y * Y;
	}

	// A float vector takes the single-precision root of its single-precision sum.
	double Length() const
	{
		T sum = X * X + Y * Y;
		return sqrt(sum);
	}

	// Scales the vector to length 1 and returns the length it had; a vector of length 0 (also
	// one whose squares vanish in the working precision) becomes the zero vector.
	double MakeUnit()
	{
		double len = Length();
		*this *= len != 0 ? 1 / len : 0;
		return len;
	}

	TVector2 Unit() const
	{
		TVector2 v = *this;
		v.MakeUnit();
		return v;
	}

	// Scales the vector to length len. The vector must not have length 0.
	TVector2 &Resize(double len)
	{
		return *this *= len / Length();
	}
};

template<class T>
struct TVector3
{
	T X, Y, Z;

	TVector3() = default;

	TVector3(double x, double y, double z)
		: X(T(x)), Y(T(y)), Z(T(z))
	{
	}

	TVector3(const TVector2<T> &xy, double z)
		: X(xy.X), Y(xy.Y), Z(T(z))
	{
	}

	template<class U>
	explicit TVector3(const TVector3<U> &v)
		: X(T(v.X)), Y(T(v.Y)), Z(T(v.Z))
	{
	}

	TVector3(const TVector3 &other) = default;
	TVector3 &operator=(const TVector3 &other) = default;

	void Zero()
	{
		X = Y = Z = T(0);
	}

	// Field 0 is X, 1 is Y, 2 is Z; no other index is allowed.
	T &operator[](int index)
	{
		return index == 0 ? X : index == 1 ? Y : Z;
	}

	const T &operator[](int index) const
	{
		return index == 0 ? X : index == 1 ? Y : Z;
	}

	bool operator==(const TVector3 &other) const
	{
		return X == other.X && Y == other.Y && Z == other.Z;
	}

	bool operator!=(const TVector3 &other) const
	{
		return !(*this == other);
	}

	// Flips every sign, so 0 becomes -0.
	TVector3 operator-() const
	{
		return TVector3(-X, -Y, -Z);
	}

	TVector3 operator+(const TVector3 &other) const
	{
		return TVector3(X + other.X, Y + other.Y, Z + other.Z);
	}

	TVector3 operator-(const TVector3 &other) const
	{
		return TVector3(X - other.X, Y - other.Y, Z - other.Z);
	}

	TVector3 &operator+=(const TVector3 &other)
	{
		X += other.X; Y += other.Y; Z += other.Z;
		return *this;
	}

	TVector3 &operator-=(const TVector3 &other)
	{
		X -= other.X; Y -= other.Y; Z -= other.Z;
		return *this;
	}

	TVector3 &operator*=(double scale)
	{
		X = T(X * scale); Y = T(Y * scale); Z = T(Z * scale);
		return *this;
	}

	TVector3 &operator/=(double scale)
	{
		return *this *= 1 / scale;
	}

	TVector3 operator/(double scale) const
	{
		TVector3 v = *this;
		return v *= 1 / scale;
	}

	// Dot product, summed as (X·x + Y·y) + Z·z.
	double operator|(const TVector3 &other) const
	{
		return X * other.X + Y * other.Y + Z * other.Z;
	}

	// Cross product.
	TVector3 operator^(const TVector3 &other) const
	{
		return TVector3(Y * other.Z - Z * other.Y, Z * other.X - X * other.Z, X * other.Y - Y * other.X);
	}

	TVector3 &operator^=(const TVector3 &other)
	{
		return *this = *this ^ other;
	}

	double LengthSquared() const
	{
		return X * X + Y * Y + Z * Z;
	}

	// A float vector takes the single-precision root of its single-precision sum.
	double Length() const
	{
		T sum = X * X + Y * Y + Z * Z;
		return sqrt(sum);
	}

	// Scales the vector to length 1; a vector of length 0 (also one whose squares vanish in the
	// working precision) becomes the zero vector.
	TVector3 &MakeUnit()
	{
		double len = Length();
		return *this *= len != 0 ? 1 / len : 0;
	}

	TVector3 Unit() const
	{
		double len = Length();
		return *this * (len != 0 ? 1 / len : 0);
	}

	// Scales the vector to length len. The vector must not have length 0.
	TVector3 &Resize(double len)
	{
		return *this *= len / Length();
	}
};

template<class T>
inline TVector2<T> operator*(const TVector2<T> &v, double scale)
{
	return TVector2<T>(T(v.X * scale), T(v.Y * scale));
}

template<class T>
inline TVector2<T> operator*(double scale, const TVector2<T> &v)
{
	return v * scale;
}

template<class T>
inline TVector3<T> operator*(const TVector3<T> &v, double scale)
{
	return TVector3<T>(T(v.X * scale), T(v.Y * scale), T(v.Z * scale));
}

template<class T>
inline TVector3<T> operator*(double scale, const TVector3<T> &v)
{
	return v * scale;
}

// An angle in degrees, 360 to a turn. Nothing brings it back into 0 to 360.
template<class T>
struct TAngle
{
	T Degrees;

	TAngle() = default;

	TAngle(int degrees)
		: Degrees(T(degrees))
	{
	}

	TAngle(double degrees)
		: Degrees(T(degrees))
	{
	}

	TAngle(const TAngle &other) = default;
	TAngle &operator=(const TAngle &other) = default;

	TAngle &operator+=(TAngle other)
	{
		Degrees += other.Degrees;
		return *this;
	}

	TAngle &operator-=(TAngle other)
	{
		Degrees -= other.Degrees;
		return *this;
	}

	TAngle operator+(TAngle other) const
	{
		return TAngle(Degrees + other.Degrees);
	}

	TAngle operator-(TAngle other) const
	{
		return TAngle(Degrees - other.Degrees);
	}

	TAngle operator-() const
	{
		return TAngle(-Degrees);
	}

	bool operator==(TAngle other) const { return Degrees == other.Degrees; }
	bool operator!=(TAngle other) const { return Degrees != other.Degrees; }
	bool operator<(TAngle other) const { return Degrees < other.Degrees; }
	bool operator>(TAngle other) const { return Degrees > other.Degrees; }
	bool operator<=(TAngle other) const { return Degrees <= other.Degrees; }
	bool operator>=(TAngle other) const { return Degrees >= other.Degrees; }

	double Radians() const
	{
		return Degrees * (M_PI / 180);
	}
};

// Degrees to radians.
inline double ToRadians(double degrees)
{
	return degrees * (M_PI / 180);
}

// A 3x3 matrix of three rows; the rotation form turns vectors about a unit axis.
template<class T>
struct TMatrix3x3
{
	T Cells[3][3];

	TMatrix3x3() = default;

	// The rotation by degrees about the unit axis.
	TMatrix3x3(const TVector3<T> &axis, TAngle<T> degrees)
	{
		double rad = degrees.Radians();
		double c = cos(rad), s = sin(rad), t = 1 - c;
		double x = axis.X, y = axis.Y, z = axis.Z;
		Cells[0][0] = T(t * x * x + c);
		Cells[0][1] = T(t * x * y - s * z);
		Cells[0][2] = T(t * x * z + s * y);
		Cells[1][0] = T(t * x * y + s * z);
		Cells[1][1] = T(t * y * y + c);
		Cells[1][2] = T(t * y * z - s * x);
		Cells[2][0] = T(t * x * z - s * y);
		Cells[2][1] = T(t * y * z + s * x);
		// Equal to t z z + c for a unit axis.
		Cells[2][2] = T(t * (1 - x * x - y * y) + c);
	}

	TVector3<T> operator*(const TVector3<T> &v) const
	{
		return TVector3<T>(Cells[0][0] * v.X + Cells[0][1] * v.Y + Cells[0][2] * v.Z,
			Cells[1][0] * v.X + Cells[1][1] * v.Y + Cells[1][2] * v.Z,
			Cells[2][0] * v.X + Cells[2][1] * v.Y + Cells[2][2] * v.Z);
	}
};

typedef TMatrix3x3<double> DMatrix3x3;

typedef TVector2<float>		FVector2;
typedef TVector2<double>	DVector2;
typedef TVector3<float>		FVector3;
typedef TVector3<double>	DVector3;
typedef TAngle<double>		DAngle;

#endif
