// The test game, drawn and built here.
#include "testgame.h"

#include <math.h>
#include <stdint.h>
#include <algorithm>
#include <map>
#include <tuple>

#include "texturefixture.h"
#include "wadbuilder.h"

namespace testsupport
{

// =============================================================================================
// Grid maps.

GridMap::GridMap(int width, int height, int cellsize)
	: Width(width), Height(height), CellSize(cellsize), Cells(size_t(width) * height, -1)
{
}

int GridMap::Sector(const SectorLook &look)
{
	Looks.push_back(look);
	return int(Looks.size()) - 1;
}

void GridMap::Fill(int x1, int y1, int x2, int y2, int sector)
{
	for (int y = y1; y <= y2; ++y)
	{
		for (int x = x1; x <= x2; ++x)
		{
			if (x >= 0 && x < Width && y >= 0 && y < Height) Cells[size_t(y) * Width + x] = sector;
		}
	}
}

int GridMap::At(int x, int y) const
{
	if (x < 0 || x >= Width || y < 0 || y >= Height) return -1;
	return Cells[size_t(y) * Width + x];
}

void GridMap::Build(MapBuilder &map)
{
	int first = int(map.Sectors.size());
	for (const SectorLook &look : Looks)
	{
		map.Sector(look.sector);
	}
	// One line per cell edge keeps every line a wall of its own for the specials; the texture
	// offsets run on along the edge so that the walls tile without seams.
	auto edge = [&](int ax, int ay, int bx, int by, int front, int back) {
		// The line runs from a to b with front on its right.
		int v1 = map.VertexAt(ax * CellSize, ay * CellSize);
		int v2 = map.VertexAt(bx * CellSize, by * CellSize);
		int along = ax == bx ? (by > ay ? ay : -ay) : (bx > ax ? ax : -ax);
		MapSide fs;
		fs.sector = first + front;
		fs.xoff = (along * CellSize) & 255;
		MapLine line;
		line.v1 = v1;
		line.v2 = v2;
		if (back < 0)
		{
			fs.mid = Looks[front].wall;
			line.front = map.Side(fs);
		}
		else
		{
			MapSide bs;
			bs.sector = first + back;
			bs.xoff = (-along * CellSize) & 255;
			fs.top = fs.bottom = Looks[back].face;
			bs.top = bs.bottom = Looks[front].face;
			line.flags = 4;
			line.front = map.Side(fs);
			line.back = map.Side(bs);
		}
		Lines.push_back({ front, back, map.Line(line) });
	};
	for (int y = 0; y <= Height; ++y)
	{
		for (int x = 0; x < Width; ++x)
		{
			// The horizontal edge at the bottom of cell (x, y): below lies (x, y - 1).
			int above = At(x, y), below = At(x, y - 1);
			if (above == below) continue;
			if (below < 0 || (above >= 0 && above < below))
			{
				// Front above: running west keeps it on the right.
				edge(x + 1, y, x, y, above, below);
			}
			else
			{
				edge(x, y, x + 1, y, below, above);
			}
		}
	}
	for (int x = 0; x <= Width; ++x)
	{
		for (int y = 0; y < Height; ++y)
		{
			// The vertical edge at the left of cell (x, y): to its left lies (x - 1, y).
			int right = At(x, y), left = At(x - 1, y);
			if (right == left) continue;
			if (left < 0 || (right >= 0 && right < left))
			{
				// Front to the right: running north keeps it there.
				edge(x, y, x, y + 1, right, left);
			}
			else
			{
				edge(x, y + 1, x, y, left, right);
			}
		}
	}
}

std::vector<int> GridMap::LinesBetween(int front, int back) const
{
	std::vector<int> out;
	for (const Built &b : Lines)
	{
		if (b.front == front && b.back == back) out.push_back(b.line);
	}
	return out;
}

namespace
{

// =============================================================================================
// Pictures.

// A stable hash of a point, for noise.
uint32_t Hash(int x, int y, int seed)
{
	uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
	h = (h ^ (h >> 13)) * 1274126177u;
	return h ^ (h >> 16);
}

// Colour ramps of the palette: ramp r, shade s (0 dark to 15 bright) is index r * 16 + s.
enum Ramp
{
	Grey, Brown, Tan, Red, Orange, Yellow, Olive, Green, Teal, Blue, Purple, Pink, Slate, Wood, Sky, Flesh
};

int Shade(int ramp, int shade)
{
	if (shade < 0) shade = 0;
	if (shade > 15) shade = 15;
	return ramp * 16 + shade;
}

// A picture of palette indices; -1 is transparent.
struct Picture
{
	int width, height;
	std::vector<int> px;

	Picture(int w, int h, int fill = -1) : width(w), height(h), px(size_t(w) * h, fill) {}
	int &At(int x, int y) { return px[size_t(y) * width + x]; }
	void Rect(int x1, int y1, int x2, int y2, int color)
	{
		for (int y = y1; y <= y2; ++y)
			for (int x = x1; x <= x2; ++x)
				if (x >= 0 && x < width && y >= 0 && y < height) At(x, y) = color;
	}
	void Ellipse(int cx, int cy, int rx, int ry, int color)
	{
		for (int y = cy - ry; y <= cy + ry; ++y)
			for (int x = cx - rx; x <= cx + rx; ++x)
			{
				double dx = double(x - cx) / rx, dy = double(y - cy) / ry;
				if (dx * dx + dy * dy <= 1.0 && x >= 0 && x < width && y >= 0 && y < height) At(x, y) = color;
			}
	}

	// The picture in the patch format, with its offsets; transparent runs become gaps.
	std::string Patch(int left, int top) const
	{
		std::vector<std::vector<Post>> columns(static_cast<size_t>(width));
		for (int x = 0; x < width; ++x)
		{
			int y = 0;
			while (y < height)
			{
				while (y < height && px[size_t(y) * width + x] < 0) ++y;
				if (y >= height) break;
				Post post;
				post.delta = y;
				while (y < height && px[size_t(y) * width + x] >= 0 && post.pixels.size() < 128)
				{
					post.pixels += char(px[size_t(y) * width + x]);
					++y;
				}
				if (post.delta > 254)
				{
					break;
				}
				columns[size_t(x)].push_back(post);
			}
		}
		return BuildPatch(width, height, left, top, columns);
	}

	// A 64x64 flat: rows of indices.
	std::string Flat() const
	{
		std::string out;
		for (int v : px) out += char(v < 0 ? 0 : v);
		return out;
	}
};

// Stone blocks in offset courses.
Picture Stone(int ramp, int seed)
{
	Picture p(64, 128);
	for (int y = 0; y < 128; ++y)
	{
		for (int x = 0; x < 64; ++x)
		{
			int course = y / 16;
			int bx = (x + (course & 1) * 16) % 64;
			int block = bx / 32;
			bool mortar = (y % 16) == 15 || (bx % 32) == 31;
			int base = 8 + int(Hash(block, course, seed) % 4);
			int noise = int(Hash(x, y, seed) % 3) - 1;
			p.At(x, y) = mortar ? Shade(ramp, 4) : Shade(ramp, base + noise);
		}
	}
	return p;
}

// Small bricks.
Picture Brick()
{
	Picture p(64, 128);
	for (int y = 0; y < 128; ++y)
	{
		for (int x = 0; x < 64; ++x)
		{
			int course = y / 8;
			int bx = (x + (course & 1) * 8) % 64;
			bool mortar = (y % 8) == 7 || (bx % 16) == 15;
			int base = 7 + int(Hash(bx / 16, course, 3) % 4);
			p.At(x, y) = mortar ? Shade(Grey, 7) : Shade(Red, base + int(Hash(x, y, 4) % 2));
		}
	}
	return p;
}

// A metal door with two panels and rivets.
Picture Door()
{
	Picture p(64, 128);
	for (int y = 0; y < 128; ++y)
	{
		for (int x = 0; x < 64; ++x)
		{
			bool frame = x < 3 || x > 60 || y < 3 || y > 124 || (y > 61 && y < 66);
			p.At(x, y) = frame ? Shade(Slate, 5) : Shade(Slate, 10 + int((x + y) / 16 % 2));
		}
	}
	for (int y : { 8, 56, 72, 120 })
		for (int x : { 8, 56 })
			p.Rect(x - 1, y - 1, x + 1, y + 1, Shade(Yellow, 12));
	return p;
}

// A switch panel on stone: off shows a red lamp, on a green one.
Picture Switch(bool on)
{
	Picture p = Stone(Slate, 2);
	p.Rect(20, 40, 43, 87, Shade(Grey, 3));
	p.Rect(22, 42, 41, 85, Shade(Grey, 9));
	p.Rect(28, on ? 48 : 68, 35, on ? 60 : 80, Shade(Grey, 14));
	p.Ellipse(31, 52, 3, 3, on ? Shade(Green, 14) : Shade(Red, 14));
	return p;
}

// A step riser: 64 x 32 of worn planks.
Picture Step()
{
	Picture p(64, 32);
	for (int y = 0; y < 32; ++y)
		for (int x = 0; x < 64; ++x)
			p.At(x, y) = (y % 16) == 0 ? Shade(Wood, 3) : Shade(Tan, 8 + int(Hash(x / 8, y / 16, 5) % 4));
	return p;
}

// A switch set into a step riser, 64 x 32: off shows a red lamp, on a green one.
Picture StepSwitch(bool on)
{
	Picture p = Step();
	p.Rect(22, 6, 41, 25, Shade(Grey, 3));
	p.Rect(24, 8, 39, 23, Shade(Grey, 9));
	p.Ellipse(31, 15, 5, 5, on ? Shade(Green, 14) : Shade(Red, 14));
	return p;
}

// Black and yellow warning stripes for lifts.
Picture Stripes()
{
	Picture p(64, 128);
	for (int y = 0; y < 128; ++y)
		for (int x = 0; x < 64; ++x)
			p.At(x, y) = ((x + y) / 8) % 2 ? Shade(Yellow, 13) : Shade(Grey, 2);
	return p;
}

// The sky: a gradient with a few soft clouds.
Picture SkyPicture()
{
	Picture p(256, 128);
	for (int y = 0; y < 128; ++y)
	{
		for (int x = 0; x < 256; ++x)
		{
			int shade = 5 + y * 10 / 128;
			double c = sin(x * 0.049) * 10 + sin(x * 0.11 + 2) * 6 + 70 - y;
			p.At(x, y) = c > 0 && c < 14 ? Shade(Grey, 13 + int(c) / 6) : Shade(Sky, shade);
		}
	}
	return p;
}

// Flats.
Picture Tiles(int ramp)
{
	Picture p(64, 64);
	for (int y = 0; y < 64; ++y)
		for (int x = 0; x < 64; ++x)
			p.At(x, y) = (x % 32) == 0 || (y % 32) == 0 ? Shade(ramp, 4) : Shade(ramp, ((x / 32 + y / 32) & 1) ? 9 : 11);
	return p;
}

Picture Planks()
{
	Picture p(64, 64);
	for (int y = 0; y < 64; ++y)
		for (int x = 0; x < 64; ++x)
			p.At(x, y) = (x % 16) == 0 ? Shade(Wood, 3) : Shade(Wood, 8 + int(Hash(x / 16, (y + x / 16 * 23) / 40, 6) % 3));
	return p;
}

Picture Lights()
{
	Picture p(64, 64);
	for (int y = 0; y < 64; ++y)
		for (int x = 0; x < 64; ++x)
			p.At(x, y) = (x > 20 && x < 44 && y > 20 && y < 44) ? Shade(Yellow, 15) : Shade(Grey, 6 + int(Hash(x, y, 7) % 2));
	return p;
}

Picture Grass()
{
	Picture p(64, 64);
	for (int y = 0; y < 64; ++y)
		for (int x = 0; x < 64; ++x)
			p.At(x, y) = Shade(Olive, 6 + int(Hash(x, y, 8) % 4));
	return p;
}

Picture Solid(int color)
{
	return Picture(64, 64, color);
}

Picture Gate()
{
	Picture p(64, 64, Shade(Purple, 3));
	for (int r = 30; r > 0; r -= 6)
		p.Ellipse(32, 32, r, r, Shade(Purple, 15 - r / 3));
	return p;
}

// The player: a green figure; frames A to D walk, E fires, F lies dead.
Picture PlayerFrame(char frame)
{
	if (frame == 'F')
	{
		Picture p(48, 14);
		p.Ellipse(24, 8, 22, 5, Shade(Green, 7));
		p.Ellipse(6, 7, 5, 4, Shade(Flesh, 9));
		p.Ellipse(30, 9, 8, 3, Shade(Red, 6));
		return p;
	}
	Picture p(32, 56);
	int step = frame == 'B' ? 3 : frame == 'D' ? -3 : 0;
	p.Ellipse(16, 7, 6, 7, Shade(Flesh, 10));				// head
	p.Rect(12, 5, 20, 7, Shade(Grey, 3));					// visor
	p.Rect(8, 14, 23, 34, Shade(Green, 9));					// body
	p.Rect(10, 16, 21, 20, Shade(Green, 12));
	p.Rect(10 + step, 35, 14 + step, 55, Shade(Green, 6));	// legs
	p.Rect(17 - step, 35, 21 - step, 55, Shade(Green, 6));
	p.Rect(3, 15, 7, 32, Shade(Green, 8));					// arms
	p.Rect(24, 15, 28, 32, Shade(Green, 8));
	if (frame == 'E')
	{
		p.Rect(24, 18, 31, 22, Shade(Grey, 8));				// gun forward
		p.Ellipse(30, 20, 2, 2, Shade(Yellow, 15));
	}
	return p;
}

// The monster: a red horned blob; A to D move, E bites, F is a dead heap.
Picture MonsterFrame(char frame)
{
	if (frame == 'F')
	{
		Picture p(44, 16);
		p.Ellipse(22, 10, 20, 6, Shade(Red, 6));
		p.Ellipse(14, 8, 4, 2, Shade(Red, 9));
		return p;
	}
	Picture p(40, 48);
	int bob = (frame == 'B' || frame == 'D') ? 2 : 0;
	p.Ellipse(20, 26 + bob, 18, 20 - bob, Shade(Red, 9));
	p.Ellipse(20, 30 + bob, 12, 12, Shade(Red, 11));
	p.Rect(6, 4 + bob, 9, 12 + bob, Shade(Tan, 13));		// horns
	p.Rect(30, 4 + bob, 33, 12 + bob, Shade(Tan, 13));
	p.Ellipse(13, 20 + bob, 3, 3, Shade(Yellow, 15));		// eyes
	p.Ellipse(27, 20 + bob, 3, 3, Shade(Yellow, 15));
	int mouth = frame == 'E' ? 8 : 3;
	p.Rect(12, 32 + bob, 28, 32 + bob + mouth, Shade(Grey, 1));
	return p;
}

// The title picture: the sky behind a row of stone arches and a bar of light.
Picture Title()
{
	Picture p(320, 200);
	for (int y = 0; y < 200; ++y)
		for (int x = 0; x < 320; ++x)
			p.At(x, y) = Shade(Sky, 3 + y * 9 / 200);
	for (int a = 0; a < 5; ++a)
	{
		int cx = 32 + a * 64;
		p.Rect(cx - 30, 90, cx + 30, 199, Shade(Slate, 7 + a % 2));
		p.Ellipse(cx, 120, 20, 28, Shade(Orange, 12));
		p.Rect(cx - 20, 120, cx + 20, 199, Shade(Orange, 12));
	}
	p.Rect(0, 40, 319, 60, Shade(Grey, 2));
	for (int x = 20; x < 300; x += 20)
		p.Rect(x, 45, x + 12, 55, Shade(Yellow, 14));
	return p;
}

// =============================================================================================
// Palette and colormaps.

struct Rgb
{
	int r, g, b;
};

// The brightest colour of each ramp.
const Rgb RampTop[16] = {
	{ 255, 255, 255 }, { 150, 100, 60 }, { 220, 190, 140 }, { 255, 40, 30 },
	{ 255, 150, 40 }, { 255, 240, 80 }, { 150, 160, 60 }, { 80, 255, 80 },
	{ 60, 200, 190 }, { 70, 90, 255 }, { 180, 80, 240 }, { 255, 150, 200 },
	{ 160, 170, 190 }, { 190, 130, 70 }, { 150, 200, 255 }, { 255, 200, 160 },
};

std::vector<Rgb> BaseColors()
{
	std::vector<Rgb> c(256);
	for (int ramp = 0; ramp < 16; ++ramp)
	{
		for (int s = 0; s < 16; ++s)
		{
			const Rgb &t = RampTop[ramp];
			c[size_t(ramp * 16 + s)] = { t.r * s / 15, t.g * s / 15, t.b * s / 15 };
		}
	}
	return c;
}

int Nearest(const std::vector<Rgb> &pal, int r, int g, int b)
{
	int best = 0;
	long bestdist = -1;
	for (int i = 0; i < 256; ++i)
	{
		long dr = pal[size_t(i)].r - r, dg = pal[size_t(i)].g - g, db = pal[size_t(i)].b - b;
		long d = dr * dr + dg * dg + db * db;
		if (bestdist < 0 || d < bestdist)
		{
			bestdist = d;
			best = i;
		}
	}
	return best;
}

// Fourteen palettes: the base one, eight of red pain, four of yellow pickup, one of green suit.
std::string PlayPal()
{
	std::vector<Rgb> base = BaseColors();
	std::string out;
	auto tint = [&](int r, int g, int b, int amount) {
		for (const Rgb &c : base)
		{
			out += char(c.r + (r - c.r) * amount / 256);
			out += char(c.g + (g - c.g) * amount / 256);
			out += char(c.b + (b - c.b) * amount / 256);
		}
	};
	tint(0, 0, 0, 0);
	for (int i = 1; i <= 8; ++i) tint(255, 0, 0, i * 28);
	for (int i = 1; i <= 4; ++i) tint(215, 186, 69, i * 32);
	tint(0, 255, 0, 32);
	return out;
}

// 32 light levels, the inverse grey of invulnerability and black.
std::string Colormap()
{
	std::vector<Rgb> base = BaseColors();
	std::string out;
	for (int level = 0; level < 32; ++level)
	{
		for (const Rgb &c : base)
		{
			out += char(Nearest(base, c.r * (32 - level) / 32, c.g * (32 - level) / 32, c.b * (32 - level) / 32));
		}
	}
	for (const Rgb &c : base)
	{
		int grey = 255 - (c.r * 77 + c.g * 150 + c.b * 29) / 256;
		out += char(Nearest(base, grey, grey, grey));
	}
	out += std::string(256, char(0));
	return out;
}

// =============================================================================================
// Definitions.

const char *const Decorate =
	"// The test game's player and monster.\n"
	"ACTOR TestPlayer : PlayerPawn\n"
	"{\n"
	"\tSpeed 1\n"
	"\tHealth 100\n"
	"\tRadius 16\n"
	"\tHeight 56\n"
	"\tMass 100\n"
	"\tPainChance 255\n"
	"\tPlayer.DisplayName \"Tester\"\n"
	"\tPlayer.ViewHeight 41\n"
	"\tStates\n"
	"\t{\n"
	"\tSpawn:\n"
	"\t\tPLAY A -1\n"
	"\t\tLoop\n"
	"\tSee:\n"
	"\t\tPLAY ABCD 4\n"
	"\t\tLoop\n"
	"\tMissile:\n"
	"\t\tPLAY E 12\n"
	"\t\tGoto Spawn\n"
	"\tPain:\n"
	"\t\tPLAY A 4\n"
	"\t\tPLAY A 4 A_Pain\n"
	"\t\tGoto Spawn\n"
	"\tDeath:\n"
	"\t\tPLAY A 10 A_PlayerScream\n"
	"\t\tPLAY F 10\n"
	"\t\tPLAY F -1\n"
	"\t\tStop\n"
	"\t}\n"
	"}\n"
	"\n"
	"ACTOR TestMonster 20001\n"
	"{\n"
	"\tHealth 40\n"
	"\tRadius 20\n"
	"\tHeight 48\n"
	"\tMass 100\n"
	"\tSpeed 8\n"
	"\tPainChance 180\n"
	"\tMonster\n"
	"\t+FLOORCLIP\n"
	"\tStates\n"
	"\t{\n"
	"\tSpawn:\n"
	"\t\tTMON A 10 A_Look\n"
	"\t\tLoop\n"
	"\tSee:\n"
	"\t\tTMON ABCD 4 A_Chase\n"
	"\t\tLoop\n"
	"\tMelee:\n"
	"\t\tTMON E 8 A_FaceTarget\n"
	"\t\tGoto See\n"
	"\tPain:\n"
	"\t\tTMON A 3\n"
	"\t\tTMON A 3 A_Pain\n"
	"\t\tGoto See\n"
	"\tDeath:\n"
	"\t\tTMON E 8 A_Scream\n"
	"\t\tTMON F 8 A_ScreamAndUnblock\n"
	"\t\tTMON F -1\n"
	"\t\tStop\n"
	"\t}\n"
	"}\n";

const char *const MapInfo =
	"// The test game's maps.\n"
	"gameinfo\n"
	"{\n"
	"\tplayerclasses = \"TestPlayer\"\n"
	"}\n"
	"\n"
	"map E1M1 \"The Hall\"\n"
	"{\n"
	"\tnext = \"E1M2\"\n"
	"\tsecretnext = \"E1M3\"\n"
	"\tsky1 = \"SKY1\"\n"
	"}\n"
	"\n"
	"map E1M2 \"The Specials\"\n"
	"{\n"
	"\tnext = \"E1M3\"\n"
	"\tsecretnext = \"E1M3\"\n"
	"\tsky1 = \"SKY1\"\n"
	"}\n"
	"\n"
	"map E1M3 \"The End\"\n"
	"{\n"
	"\tnext = \"E1M1\"\n"
	"\tsecretnext = \"E1M1\"\n"
	"\tsky1 = \"SKY1\"\n"
	"}\n"
	"\n"
	"map E1M4 \"The Movers\"\n"
	"{\n"
	"\tnext = \"E1M1\"\n"
	"\tsecretnext = \"E1M1\"\n"
	"\tsky1 = \"SKY1\"\n"
	"}\n";

const char *const AnimDefs =
	"// The test game's switch.\n"
	"switch SW1TEST on pic SW2TEST tics 0\n"
	"switch SW1STEP on pic SW2STEP tics 0\n";

// Wall textures, each of one patch of its own name.
struct WallTexture
{
	const char *name;
	Picture picture;
};

std::vector<WallTexture> WallTextures()
{
	// The first texture of TEXTURE1 is never drawn: it stands for "no texture".
	return {
		{ "NOTEXTUR", Solid(Shade(Pink, 15)) },
		{ "STONE1", Stone(Slate, 1) },
		{ "STONE2", Stone(Brown, 9) },
		{ "BRICK1", Brick() },
		{ "DOOR1", Door() },
		{ "STEP1", Step() },
		{ "SW1TEST", Switch(false) },
		{ "SW2TEST", Switch(true) },
		{ "LIFT1", Stripes() },
		{ "SW1STEP", StepSwitch(false) },
		{ "SW2STEP", StepSwitch(true) },
		{ "SKY1", SkyPicture() },
	};
}

// Player and monster starts and the common specials of the first game, by number.
enum
{
	PlayerStart = 1, TeleportSpot = 14, MonsterType = 20001,
	DoorRaise = 1, DoorOpenStay = 31, DoorOpenStayTagged = 103, DoorShootOpen = 46,
	LiftSwitch = 62, LiftWalk = 88, FloorRaiseNext = 18, CeilingLowerFloor = 41,
	StairsBuild8 = 7, LightsOff35 = 35, LightsOn255 = 13, TeleportWalk = 97,
	ExitSwitch = 11, ExitSecretSwitch = 51, ExitWalk = 52, ScrollLeft = 48,
	FloorLowerWalk = 38, DoorBlazeSwitch = 111, CrusherWalk = 25,
	SectorBlink = 1, SectorGlow = 8, SectorSecret = 9, SectorDamage5 = 7,
};

GridMap::SectorLook Look(int floor, int ceiling, const char *floorpic, const char *ceilingpic, int light,
	const char *wall = "STONE1", const char *face = "STONE1", int special = 0, int tag = 0)
{
	GridMap::SectorLook look;
	look.sector.floor = floor;
	look.sector.ceiling = ceiling;
	look.sector.floorpic = floorpic;
	look.sector.ceilingpic = ceilingpic;
	look.sector.light = light;
	look.sector.special = special;
	look.sector.tag = tag;
	look.wall = wall;
	look.face = face;
	return look;
}

void SetSpecial(MapBuilder &map, const std::vector<int> &lines, int special, int tag = 0)
{
	for (int l : lines)
	{
		map.Lines[size_t(l)].special = special;
		map.Lines[size_t(l)].tag = tag;
	}
}

// The middle wall line of a one-sided run facing into sector, for a switch: the line whose
// first vertex lies at (x, y).
int WallAt(const MapBuilder &map, const GridMap &grid, int sector, int x, int y)
{
	for (int l : grid.LinesBetween(sector, -1))
	{
		const MapVertex &v = map.Vertices[size_t(map.Lines[size_t(l)].v1)];
		if (v.x == x && v.y == y) return l;
	}
	return -1;
}

void MakeSwitch(MapBuilder &map, int line, int special, int tag)
{
	if (line < 0) return;
	map.Lines[size_t(line)].special = special;
	map.Lines[size_t(line)].tag = tag;
	map.Sides[size_t(map.Lines[size_t(line)].front)].mid = "SW1TEST";
}

}

std::string TestGamePalette()
{
	return PlayPal().substr(0, 768);
}

// =============================================================================================
// The maps.

MapBuilder TestGameHall()
{
	MapBuilder map;
	GridMap grid(26, 24, 32);
	int hall = grid.Sector(Look(0, 192, "FLOOR0", "CEIL1", 192));
	int steps[4];
	for (int i = 0; i < 4; ++i)
	{
		steps[i] = grid.Sector(Look(16 * (i + 1), 192, "FLOOR1", "CEIL1", 176, "STONE1", "STEP1"));
	}
	int gallery = grid.Sector(Look(64, 192, "FLOOR1", "CEIL1", 160, "STONE2", "STONE2"));
	int yard = grid.Sector(Look(0, 256, "GRASS1", "F_SKY1", 224, "STONE2", "STONE2"));
	int window = grid.Sector(Look(48, 128, "FLOOR0", "CEIL1", 192));
	int room = grid.Sector(Look(0, 128, "FLOOR1", "CEIL1", 160, "BRICK1", "BRICK1"));
	int door = grid.Sector(Look(0, 0, "FLOOR0", "CEIL1", 160, "STONE1", "DOOR1"));

	grid.Fill(8, 2, 19, 15, hall);
	for (int i = 0; i < 4; ++i)
	{
		grid.Fill(12, 12 + i, 15, 12 + i, steps[i]);
	}
	grid.Fill(8, 16, 19, 21, gallery);
	grid.Fill(0, 3, 5, 10, yard);
	grid.Fill(6, 5, 7, 8, window);
	grid.Fill(21, 3, 25, 10, room);
	grid.Fill(20, 6, 20, 7, door);
	grid.Build(map);

	SetSpecial(map, grid.LinesBetween(hall, door), DoorRaise);
	SetSpecial(map, grid.LinesBetween(room, door), DoorRaise);

	MapThing start;
	start.x = 560;
	start.y = 96;
	start.angle = 135;
	start.type = PlayerStart;
	map.Thing(start);
	MapThing monster;
	monster.x = grid.CellX(23);
	monster.y = grid.CellY(6);
	monster.angle = 180;
	monster.type = MonsterType;
	map.Thing(monster);
	return map;
}

MapBuilder TestGameSpecials()
{
	MapBuilder map;
	GridMap grid(40, 28, 32);
	auto room = [](int special = 0, int tag = 0, int light = 176) {
		return Look(0, 128, "FLOOR0", "CEIL1", light, "STONE1", "STONE1", special, tag);
	};
	// The hub along the middle, with the bays south and north of it.
	int hub = grid.Sector(room());
	int bays[12];
	for (int i = 0; i < 12; ++i)
	{
		int light = 176, special = 0, tag = 0;
		if (i == 8) { tag = 16; }								// lights off and on
		if (i == 11) { special = SectorSecret; tag = 14; }		// teleport destination, a secret
		if (i == 2) { special = SectorBlink; }
		if (i == 5) { special = SectorGlow; }
		// Bay 3 is raised: the lift leads up to it.
		bays[i] = grid.Sector(i == 3 ? Look(96, 224, "FLOOR1", "CEIL1", 176) : room(special, tag, light));
	}
	int raisedbay = bays[3];
	int pit = grid.Sector(Look(-64, 128, "FLOOR1", "CEIL1", 176, "STONE2", "STONE2", 0, 12));
	int crusher = grid.Sector(Look(0, 128, "FLOOR0", "CEIL1", 176, "STONE1", "STONE1", 0, 15));
	int stairs[4];
	for (int i = 0; i < 4; ++i)
	{
		stairs[i] = grid.Sector(Look(0, 192, "FLOOR1", "CEIL1", 176, "STONE1", "STEP1", 0, i == 0 ? 13 : 0));
	}
	int pad = grid.Sector(Look(0, 128, "GATE1", "CEIL1", 224));
	int lightpad = grid.Sector(Look(0, 128, "FLOOR0", "CEIL1", 176, "STONE1", "STONE1", 0, 16));
	int exitpad = grid.Sector(Look(0, 128, "FLOOR0", "CEIL1", 176));
	int hurt = grid.Sector(Look(-8, 128, "LIFT1", "CEIL1", 176, "STONE1", "STONE1", SectorDamage5));
	// Doors and the lift come last, so they lie behind the lines that face them.
	int doors[5];
	for (int i = 0; i < 5; ++i)
	{
		doors[i] = grid.Sector(Look(0, 0, "FLOOR0", "CEIL1", 176, "STONE1", "DOOR1", 0, i == 2 ? 10 : i == 4 ? 17 : 0));
	}
	int lift = grid.Sector(Look(96, 224, "LIFT1", "CEIL1", 176, "STONE1", "LIFT1", 0, 11));

	grid.Fill(1, 10, 38, 17, hub);
	for (int i = 0; i < 6; ++i)
	{
		int x = 3 + i * 6;
		grid.Fill(x, 2, x + 3, 8, bays[i]);				// south
		grid.Fill(x, 19, x + 3, 25, bays[6 + i]);		// north
	}
	// South: manual door, open-stay door, switch door, lift, floor raise, stairs.
	grid.Fill(4, 9, 5, 9, doors[0]);
	grid.Fill(10, 9, 11, 9, doors[1]);
	grid.Fill(16, 9, 17, 9, doors[2]);
	grid.Fill(22, 7, 23, 9, lift);
	grid.Fill(28, 9, 29, 9, bays[4]);
	grid.Fill(28, 4, 29, 5, pit);
	grid.Fill(34, 9, 35, 9, bays[5]);
	for (int i = 0; i < 4; ++i)
	{
		grid.Fill(34, 6 - i, 35, 6 - i, stairs[i]);
	}
	// North: teleporter, crusher, lights, shootable door, exits, teleport destination.
	grid.Fill(4, 18, 5, 18, bays[6]);
	grid.Fill(4, 22, 5, 23, pad);
	grid.Fill(10, 18, 11, 18, bays[7]);
	grid.Fill(10, 22, 11, 23, crusher);
	grid.Fill(16, 18, 17, 18, bays[8]);
	grid.Fill(16, 24, 17, 24, lightpad);
	grid.Fill(22, 18, 23, 18, doors[4]);
	grid.Fill(28, 18, 29, 18, bays[10]);
	grid.Fill(28, 24, 29, 24, exitpad);
	grid.Fill(34, 18, 35, 18, bays[11]);
	grid.Fill(34, 22, 35, 23, hurt);
	// A door in the hub's west wall that leads nowhere: a manual door to open and watch close.
	grid.Fill(0, 13, 0, 14, doors[3]);
	grid.Build(map);

	SetSpecial(map, grid.LinesBetween(hub, doors[0]), DoorRaise);
	SetSpecial(map, grid.LinesBetween(bays[0], doors[0]), DoorRaise);
	SetSpecial(map, grid.LinesBetween(hub, doors[1]), DoorOpenStay);
	SetSpecial(map, grid.LinesBetween(hub, doors[3]), DoorRaise);
	MakeSwitch(map, WallAt(map, grid, hub, 15 * 32, 10 * 32), DoorOpenStayTagged, 10);
	SetSpecial(map, grid.LinesBetween(hub, lift), LiftSwitch, 11);
	SetSpecial(map, grid.LinesBetween(raisedbay, lift), LiftWalk, 11);
	MakeSwitch(map, WallAt(map, grid, bays[4], 28 * 32, 2 * 32), FloorRaiseNext, 12);
	MakeSwitch(map, WallAt(map, grid, bays[5], 37 * 32, 2 * 32), StairsBuild8, 13);
	SetSpecial(map, grid.LinesBetween(bays[6], pad), TeleportWalk, 14);
	MakeSwitch(map, WallAt(map, grid, bays[7], 9 * 32, 26 * 32), CeilingLowerFloor, 15);
	SetSpecial(map, grid.LinesBetween(hub, bays[8]), LightsOff35, 16);
	SetSpecial(map, grid.LinesBetween(bays[8], lightpad), LightsOn255, 16);
	SetSpecial(map, grid.LinesBetween(hub, doors[4]), DoorShootOpen, 17);
	SetSpecial(map, grid.LinesBetween(bays[10], exitpad), ExitWalk);
	MakeSwitch(map, WallAt(map, grid, bays[10], 27 * 32, 26 * 32), ExitSwitch, 0);
	MakeSwitch(map, WallAt(map, grid, bays[10], 31 * 32, 20 * 32), ExitSecretSwitch, 0);
	for (int l : grid.LinesBetween(hub, -1))
	{
		const MapVertex &a = map.Vertices[size_t(map.Lines[size_t(l)].v1)];
		const MapVertex &b = map.Vertices[size_t(map.Lines[size_t(l)].v2)];
		if (a.x == 39 * 32 && b.x == 39 * 32) map.Lines[size_t(l)].special = ScrollLeft;
	}

	MapThing start;
	start.x = 3 * 32;
	start.y = 14 * 32;
	start.angle = 0;
	start.type = PlayerStart;
	map.Thing(start);
	MapThing spot;
	spot.x = 35 * 32;
	spot.y = 21 * 32;
	spot.angle = 270;
	spot.type = TeleportSpot;
	map.Thing(spot);
	MapThing monster;
	monster.x = 23 * 32;
	monster.y = 22 * 32;
	monster.angle = 270;
	monster.type = MonsterType;
	map.Thing(monster);
	return map;
}

MapBuilder TestGameMovers()
{
	MapBuilder map;
	GridMap grid(20, 20, 32);
	// The player starts facing east and never turns: each part is reached by walking into a wall,
	// so that where the player ends does not hang on when a button was let go.
	// Behind the start, a niche whose entry line lowers the two pedestals ahead; ahead, the lift.
	int start = grid.Sector(Look(0, 128, "FLOOR0", "CEIL1", 192));
	int niche = grid.Sector(Look(0, 128, "FLOOR0", "CEIL1", 192));
	int corridor = grid.Sector(Look(0, 192, "FLOOR0", "CEIL1", 192));
	int pedestals = grid.Sector(Look(40, 192, "FLOOR1", "CEIL1", 192, "STONE1", "STEP1", 0, 1));
	int lift = grid.Sector(Look(64, 192, "LIFT1", "CEIL1", 192, "STONE1", "LIFT1", 0, 2));
	int deck = grid.Sector(Look(64, 192, "FLOOR7_2", "CEIL1", 208, "STONE1", "STONE2"));
	// Left and right of the start, reached by stepping sideways: the teleporter and a crusher.
	int pad = grid.Sector(Look(0, 128, "GATE1", "CEIL1", 224));
	int crusher = grid.Sector(Look(0, 72, "FLOOR0", "CEIL1", 176, "STONE1", "STONE1", 0, 4));
	// The room the teleporter leads to: a dais whose riser holds a switch, and a door onto a yard.
	int room = grid.Sector(Look(0, 160, "FLOOR7_2", "CEIL1", 224, "BRICK1", "BRICK1", 0, 3));
	int dais = grid.Sector(Look(32, 160, "FLOOR1", "CEIL1", 224, "BRICK1", "STEP1"));
	int door = grid.Sector(Look(32, 32, "FLOOR1", "CEIL1", 224, "BRICK1", "DOOR1", 0, 5));
	int yard = grid.Sector(Look(32, 256, "GRASS1", "F_SKY1", 255, "STONE2", "STONE2"));

	grid.Fill(2, 6, 5, 8, start);
	grid.Fill(1, 6, 1, 8, niche);
	grid.Fill(6, 6, 12, 8, corridor);
	grid.Fill(8, 6, 9, 6, pedestals);
	grid.Fill(8, 8, 9, 8, pedestals);
	grid.Fill(13, 6, 14, 8, lift);
	grid.Fill(15, 6, 18, 8, deck);
	grid.Fill(3, 9, 4, 9, pad);
	grid.Fill(3, 4, 4, 5, crusher);
	grid.Fill(2, 13, 5, 15, room);
	grid.Fill(6, 13, 8, 15, dais);
	grid.Fill(9, 13, 9, 15, door);
	grid.Fill(10, 12, 13, 16, yard);
	grid.Build(map);

	SetSpecial(map, grid.LinesBetween(start, niche), FloorLowerWalk, 1);
	SetSpecial(map, grid.LinesBetween(corridor, lift), LiftSwitch, 2);
	SetSpecial(map, grid.LinesBetween(start, pad), TeleportWalk, 3);
	SetSpecial(map, grid.LinesBetween(start, crusher), CrusherWalk, 4);
	// The switch is the north cell of the dais's riser, straight ahead of the teleporter's exit.
	for (int l : grid.LinesBetween(room, dais))
	{
		const MapVertex &a = map.Vertices[size_t(map.Lines[size_t(l)].v1)];
		const MapVertex &b = map.Vertices[size_t(map.Lines[size_t(l)].v2)];
		if (std::min(a.y, b.y) == 15 * 32)
		{
			MapSide &side = map.Sides[size_t(map.Lines[size_t(l)].front)];
			map.Lines[size_t(l)].special = DoorBlazeSwitch;
			map.Lines[size_t(l)].tag = 5;
			side.bottom = "SW1STEP";
			side.xoff = 16;		// the lamp in the middle of the cell
		}
	}

	MapThing player;
	player.x = grid.CellX(3);
	player.y = grid.CellY(7);
	player.angle = 0;
	player.type = PlayerStart;
	map.Thing(player);
	// Against the room's north wall, so that a player still stepping left stays where he lands.
	MapThing spot;
	spot.x = grid.CellX(3);
	spot.y = grid.CellY(15);
	spot.angle = 0;
	spot.type = TeleportSpot;
	map.Thing(spot);
	return map;
}

namespace
{

MapBuilder EndRoom()
{
	MapBuilder map;
	GridMap grid(8, 8, 32);
	int room = grid.Sector(Look(0, 128, "FLOOR1", "CEIL1", 192, "BRICK1", "BRICK1"));
	grid.Fill(0, 0, 7, 7, room);
	grid.Build(map);
	MakeSwitch(map, WallAt(map, grid, room, 4 * 32, 8 * 32), ExitSwitch, 0);
	MapThing start;
	start.x = 128;
	start.y = 64;
	start.angle = 90;
	start.type = PlayerStart;
	map.Thing(start);
	return map;
}

// =============================================================================================
// Status bar graphics: a plain panel, digits drawn from a 3x5 pattern, key cards and a face that
// reddens with the health level and looks the way the direction says.

const char *const DigitRows[10][5] = {
	{ "###", "#.#", "#.#", "#.#", "###" }, { ".#.", "##.", ".#.", ".#.", "###" },
	{ "###", "..#", "###", "#..", "###" }, { "###", "..#", "###", "..#", "###" },
	{ "#.#", "#.#", "###", "..#", "..#" }, { "###", "#..", "###", "..#", "###" },
	{ "###", "#..", "###", "#.#", "###" }, { "###", "..#", ".#.", ".#.", ".#." },
	{ "###", "#.#", "###", "#.#", "###" }, { "###", "#.#", "###", "..#", "###" },
};

// A glyph of the pattern, each cell scale x scale pixels, at (x, y) of a picture w x h.
Picture Glyph(const char *const rows[5], int w, int h, int x, int y, int scale, int color)
{
	Picture p(w, h);
	for (int r = 0; r < 5; ++r)
		for (int c = 0; c < 3; ++c)
			if (rows[r][c] == '#')
				p.Rect(x + c * scale, y + r * scale, x + c * scale + scale - 1, y + r * scale + scale - 1, color);
	return p;
}

Picture BarPanel()
{
	Picture p(320, 32, Shade(Slate, 5));
	p.Rect(0, 0, 319, 0, Shade(Slate, 10));
	for (int x : { 0, 48, 104, 143, 168, 235, 249, 319 })
		p.Rect(x, 1, x, 31, Shade(Slate, 2));
	return p;
}

// Face graphics of one health level and direction (0 right, 1 ahead, 2 left); kind picks a
// special look.
Picture Face(int level, int direction, char kind)
{
	Picture p(24, 29);
	int skin = kind == 'D' ? Shade(Grey, 6) : Shade(level < 2 ? Flesh : Red, 12 - level * 2);
	p.Ellipse(12, 14, 11, 14, skin);
	int eye = 8 + (direction - 1) * 2;
	int eyeColor = kind == 'G' ? Shade(Yellow, 15) : Shade(Grey, 0);
	p.Rect(eye, 10, eye + 1, 11, eyeColor);
	p.Rect(eye + 7, 10, eye + 8, 11, eyeColor);
	int mouth = kind == 'O' ? 4 : kind == 'E' ? 1 : 2;
	p.Rect(8, 20, 16, 20 + mouth - 1, Shade(Red, 4));
	return p;
}

void AddStatusBarGraphics(WadBuilder &wad)
{
	wad.Add("STBAR", BarPanel().Patch(0, 0));
	wad.Add("STARMS", Picture(40, 32, Shade(Slate, 7)).Patch(0, 0));
	for (int d = 0; d < 10; ++d)
	{
		std::string n(1, char('0' + d));
		wad.Add("STTNUM" + n, Glyph(DigitRows[d], 14, 16, 2, 0, 3, Shade(Red, 12)).Patch(0, 0));
		wad.Add("STYSNUM" + n, Glyph(DigitRows[d], 4, 6, 0, 0, 1, Shade(Yellow, 14)).Patch(0, 0));
		wad.Add("STGNUM" + n, Glyph(DigitRows[d], 4, 6, 0, 0, 1, Shade(Grey, 8)).Patch(0, 0));
	}
	static const char *const Percent[5] = { "#.#", "..#", ".#.", "#..", "#.#" };
	static const char *const Minus[5] = { "...", "...", "###", "...", "..." };
	wad.Add("STTPRCNT", Glyph(Percent, 14, 16, 2, 0, 3, Shade(Red, 12)).Patch(0, 0));
	wad.Add("STTMINUS", Glyph(Minus, 14, 16, 2, 0, 3, Shade(Red, 12)).Patch(0, 0));
	// The cards and the skulls; as in the games' own data there is no picture of both held at
	// once (the engine brings its own).
	static const int KeyRamps[3] = { Blue, Yellow, Red };
	for (int k = 0; k < 6; ++k)
	{
		Picture key(7, 5, Shade(KeyRamps[k % 3], 12));
		if (k >= 3) key.Rect(2, 1, 4, 3, Shade(Grey, 2));
		wad.Add("STKEYS" + std::to_string(k), key.Patch(0, 0));
	}
	for (int level = 0; level < 5; ++level)
	{
		std::string l = std::to_string(level);
		// The normal face looks about at random; its three looks are one picture here, so every
		// run shows the same bar.
		for (int d = 0; d < 3; ++d)
			wad.Add("STFST" + l + std::to_string(d), Face(level, 1, 'N').Patch(0, 0));
		wad.Add("STFTR" + l + "0", Face(level, 0, 'N').Patch(0, 0));
		wad.Add("STFTL" + l + "0", Face(level, 2, 'N').Patch(0, 0));
		wad.Add("STFOUCH" + l, Face(level, 1, 'O').Patch(0, 0));
		wad.Add("STFEVL" + l, Face(level, 1, 'E').Patch(0, 0));
		wad.Add("STFKILL" + l, Face(level, 1, 'K').Patch(0, 0));
	}
	wad.Add("STFGOD0", Face(0, 1, 'G').Patch(0, 0));
	wad.Add("STFDEAD0", Face(4, 1, 'D').Patch(0, 0));
}

// The eight 8x8 pieces of the frame around a smaller view and around the save slots: slate with
// a dark rim along the side that touches what the frame holds.
void AddViewBorder(WadBuilder &wad)
{
	struct Piece { const char *name; bool top, bottom, left, right; };
	static const Piece pieces[] = {
		{ "BRDR_TL", true, false, true, false }, { "BRDR_T", true, false, false, false }, { "BRDR_TR", true, false, false, true },
		{ "BRDR_L", false, false, true, false }, { "BRDR_R", false, false, false, true },
		{ "BRDR_BL", false, true, true, false }, { "BRDR_B", false, true, false, false }, { "BRDR_BR", false, true, false, true },
	};
	for (const Piece &piece : pieces)
	{
		Picture p(8, 8, Shade(Slate, 7));
		// The rim: a piece above the view darkens its lowest rows, one left of it its rightmost
		// columns, and so on; a corner only where both meet.
		int x1 = piece.left ? 6 : piece.right ? 0 : 0, x2 = piece.left ? 7 : piece.right ? 1 : 7;
		int y1 = piece.top ? 6 : piece.bottom ? 0 : 0, y2 = piece.top ? 7 : piece.bottom ? 1 : 7;
		p.Rect(x1, y1, x2, y2, Shade(Slate, 2));
		wad.Add(piece.name, p.Patch(0, 0));
	}
}


}

std::string BuildTestGame()
{
	WadBuilder wad;
	wad.Add("PLAYPAL", PlayPal());
	wad.Add("COLORMAP", Colormap());
	wad.Add("TITLEPIC", Title().Patch(0, 0));
	wad.Add("DECORATE", Decorate);
	wad.Add("MAPINFO", MapInfo);
	wad.Add("ANIMDEFS", AnimDefs);
	AddStatusBarGraphics(wad);
	AddViewBorder(wad);
	// The menus' selection cursor, two frames of a diamond.
	for (int frame = 0; frame < 2; ++frame)
	{
		Picture cursor(16, 16);
		cursor.Ellipse(7, 7, 7, 7, Shade(Orange, frame == 0 ? 13 : 10));
		cursor.Rect(5, 5, 9, 9, Shade(Red, 6));
		wad.Add(frame == 0 ? "M_SKULL1" : "M_SKULL2", cursor.Patch(0, 0));
	}

	std::vector<WallTexture> walls = WallTextures();
	std::vector<std::string> pnames;
	std::vector<TextureRecord> records;
	for (size_t i = 0; i < walls.size(); ++i)
	{
		pnames.push_back(walls[i].name);
		records.push_back({ walls[i].name, walls[i].picture.width, walls[i].picture.height, { { 0, 0, int(i) } } });
	}
	wad.Add("PNAMES", BuildPNames(pnames));
	wad.Add("TEXTURE1", BuildTextureLump(records));

	for (const ArchiveEntry &lump : TestGameHall().Lumps("E1M1"))
	{
		wad.Add(lump.name, lump.data);
	}
	for (const ArchiveEntry &lump : TestGameSpecials().Lumps("E1M2"))
	{
		wad.Add(lump.name, lump.data);
	}
	for (const ArchiveEntry &lump : EndRoom().Lumps("E1M3"))
	{
		wad.Add(lump.name, lump.data);
	}
	for (const ArchiveEntry &lump : TestGameMovers().Lumps("E1M4"))
	{
		wad.Add(lump.name, lump.data);
	}

	wad.Marker("P_START");
	for (const WallTexture &w : walls)
	{
		wad.Add(w.name, w.picture.Patch(0, 0));
	}
	wad.Marker("P_END");

	wad.Marker("F_START");
	wad.Add("FLOOR0", Tiles(Grey).Flat());
	wad.Add("FLOOR1", Planks().Flat());
	wad.Add("CEIL1", Lights().Flat());
	wad.Add("GRASS1", Grass().Flat());
	wad.Add("GATE1", Gate().Flat());
	wad.Add("LIFT1", Stripes().Flat());
	wad.Add("FLOOR7_2", Tiles(Brown).Flat());
	wad.Add("F_SKY1", Solid(Shade(Sky, 10)).Flat());
	wad.Marker("F_END");

	wad.Marker("S_START");
	for (char frame : { 'A', 'B', 'C', 'D', 'E', 'F' })
	{
		Picture p = PlayerFrame(frame);
		wad.Add(std::string("PLAY") + frame + "0", p.Patch(p.width / 2, p.height - 2));
		Picture m = MonsterFrame(frame);
		wad.Add(std::string("TMON") + frame + "0", m.Patch(m.width / 2, m.height - 2));
	}
	wad.Marker("S_END");
	return wad.Build(true);
}

// The test game's lumps in directory order, read back from its image.
static std::vector<ArchiveEntry> TestGameLumps()
{
	std::string image = BuildTestGame();
	auto word = [&image](size_t at) {
		return uint32_t(uint8_t(image[at])) | uint32_t(uint8_t(image[at + 1])) << 8 | uint32_t(uint8_t(image[at + 2])) << 16
			| uint32_t(uint8_t(image[at + 3])) << 24;
	};
	uint32_t count = word(4), dir = word(8);
	std::vector<ArchiveEntry> lumps;
	for (uint32_t i = 0; i < count; ++i)
	{
		size_t at = dir + size_t(i) * 16;
		std::string name = image.substr(at + 8, 8);
		name = name.substr(0, name.find('\0'));
		lumps.push_back({ name, image.substr(word(at), word(at + 4)) });
	}
	return lumps;
}

std::string BuildSecondReleaseTestGame()
{
	WadBuilder wad;
	for (const ArchiveEntry &lump : TestGameLumps())
	{
		if (lump.name == "MAPINFO") continue;
		// E1M1 to E1M4 become MAP01 to MAP04.
		if (lump.name.size() == 4 && lump.name.compare(0, 3, "E1M") == 0)
		{
			wad.Add("MAP0" + lump.name.substr(3), lump.data);
			continue;
		}
		wad.Add(lump.name, lump.data);
	}
	// The help screen: a bright frame with a dark panel, so that it cannot pass for a black screen.
	Picture help(320, 200, Shade(Teal, 12));
	help.Rect(16, 16, 303, 183, Shade(Slate, 4));
	wad.Add("HELP", help.Patch(0, 0));
	return wad.Build(true);
}

std::string BuildPlimTestGame(const std::vector<ArchiveEntry> &e1m5, const std::vector<ArchiveEntry> &sprites)
{
	// Copy the test game's lumps, adding the fifth game's before the end of the sprites.
	std::vector<ArchiveEntry> lumps = TestGameLumps();
	std::vector<std::vector<Post>> columns(4, std::vector<Post>{ { 0, std::string(4, char(96)) } });
	std::string small = BuildPatch(4, 4, 2, 3, columns);

	WadBuilder wad;
	std::vector<std::string> own;
	for (const ArchiveEntry &lump : lumps)
	{
		if (lump.name == "MAPINFO") continue;
		if (lump.name == "S_END")
		{
			wad.Add("POSSH0M0", small);
			for (const ArchiveEntry &sprite : sprites)
			{
				if (std::find(own.begin(), own.end(), sprite.name) == own.end() && sprite.name != "POSSH0M0")
				{
					wad.Add(sprite.name, sprite.data);
				}
			}
		}
		own.push_back(lump.name);
		wad.Add(lump.name, lump.data);
	}
	wad.Add("W94_1", small);
	for (const ArchiveEntry &lump : e1m5.empty() ? EndRoom().Lumps("E1M5") : e1m5)
	{
		wad.Add(lump.name, lump.data);
	}
	return wad.Build(true);
}

}
