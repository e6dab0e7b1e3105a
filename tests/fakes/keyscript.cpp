// A scripted keyboard for the end-to-end tests: preloaded into the program (LD_PRELOAD), it stands
// in front of the window system's event queue and hands the program key presses from the script
// in TARVEL_KEYS, as a user at the keyboard would make them. Everything else passes through.
//
// The script is a list of words separated by spaces:
//   wait:MS     nothing for MS milliseconds more
//   level       nothing until the program plays a level (its game state says so), so that what
//               follows does not depend on how long a busy machine takes to load the map
//   text:abc    the keys a, b and c, each with the character it types
//   NAME        one key by the window system's key name ("Escape", "Return", "Down", "s")
//   mousemove   a motion of the pointer, which stays where the window system has it (with the
//               dummy video driver, the window's top left corner)
// Keys come at least 150 ms apart and never two in one pass over the queue, so that each reaches
// the program in its own tic, after the program has seen the one before. A key is held for 100 ms,
// as a finger holds it: the game reads its buttons once a tic, and a key let go before the next tic
// was made would never be seen as down.
//
// With TARVEL_CURSORS set it also reports on stderr each colour cursor the program makes, since no
// headless display shows one: "[cursor] WxH hot X,Y tip AARRGGBB opaque N", with the picture's
// top-left pixel and its count of pixels that are not fully clear.
#include <SDL.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <deque>
#include <string>

namespace
{

struct Step
{
	int waitMs = 0;			// a pause, or
	SDL_Keycode key = 0;	// a key with
	char text = 0;			// the character it types (0: none), or
	bool mouseMove = false;	// a motion of the pointer, or
	bool untilLevel = false;	// a pause until a level is played
};

typedef int (*PollFunc)(SDL_Event *);

std::deque<Step> steps;
// The rest of the key now being pressed, each event with the time it may come at.
struct Pending
{
	SDL_Event event;
	long long notBefore;
};
std::deque<Pending> pending;
bool loaded = false;
bool passedSincePress = true;		// the program has emptied its queue since the last press
long long notBefore = 0;

long long NowMs()
{
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

void Load()
{
	loaded = true;
	const char *script = getenv("TARVEL_KEYS");
	if (script == nullptr)
	{
		return;
	}
	std::string text = script;
	size_t pos = 0;
	while (pos < text.size())
	{
		size_t end = text.find(' ', pos);
		if (end == std::string::npos)
		{
			end = text.size();
		}
		std::string word = text.substr(pos, end - pos);
		pos = end + 1;
		if (word.empty())
		{
			continue;
		}
		Step step;
		if (word.compare(0, 5, "wait:") == 0)
		{
			step.waitMs = atoi(word.c_str() + 5);
			steps.push_back(step);
		}
		else if (word == "level")
		{
			step.untilLevel = true;
			steps.push_back(step);
		}
		else if (word == "mousemove")
		{
			step.mouseMove = true;
			steps.push_back(step);
		}
		else if (word.compare(0, 5, "text:") == 0)
		{
			for (size_t i = 5; i < word.size(); ++i)
			{
				step.key = SDL_Keycode((unsigned char)word[i]);
				step.text = word[i];
				steps.push_back(step);
			}
		}
		else
		{
			step.key = SDL_GetKeyFromName(word.c_str());
			if (step.key == SDLK_UNKNOWN)
			{
				abort();	// a mistake in the test's script
			}
			step.text = word.size() == 1 ? word[0] : 0;
			steps.push_back(step);
		}
	}
	notBefore = NowMs();
}

SDL_Event KeyEvent(Uint32 type, SDL_Keycode key)
{
	SDL_Event ev;
	memset(&ev, 0, sizeof(ev));
	ev.type = type;
	ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
	ev.key.keysym.sym = key;
	ev.key.keysym.scancode = SDL_GetScancodeFromKey(key);
	return ev;
}

// Whether the program is in a level: its game state (exported, the level's being 0). A program
// without one counts as in a level at once.
bool PlayingALevel()
{
	static const int *gamestate = static_cast<const int *>(dlsym(RTLD_DEFAULT, "gamestate"));
	return gamestate == nullptr || *gamestate == 0;
}

// Starts the next key when its time has come: its press now, its character and release later.
bool NextPress(SDL_Event *event)
{
	while (!steps.empty() && (steps.front().waitMs > 0 || steps.front().untilLevel))
	{
		if (steps.front().untilLevel)
		{
			if (!PlayingALevel())
			{
				return false;
			}
			// The pauses after it count from now.
			notBefore = notBefore > NowMs() ? notBefore : NowMs();
		}
		notBefore += steps.front().waitMs;
		steps.pop_front();
	}
	if (steps.empty() || !passedSincePress || NowMs() < notBefore)
	{
		return false;
	}
	Step step = steps.front();
	steps.pop_front();
	if (step.mouseMove)
	{
		memset(event, 0, sizeof(*event));
		event->type = SDL_MOUSEMOTION;
		event->motion.xrel = 1;
		passedSincePress = false;
		notBefore = NowMs() + 150;
		return true;
	}
	*event = KeyEvent(SDL_KEYDOWN, step.key);
	if (step.text != 0)
	{
		SDL_Event ev;
		memset(&ev, 0, sizeof(ev));
		ev.type = SDL_TEXTINPUT;
		ev.text.text[0] = step.text;
		pending.push_back({ ev, 0 });
	}
	pending.push_back({ KeyEvent(SDL_KEYUP, step.key), NowMs() + 100 });
	passedSincePress = false;
	notBefore = NowMs() + 150;
	if (getenv("TARVEL_KEYS_DEBUG") != nullptr)
	{
		fprintf(stderr, "[keyscript] key %s\n", SDL_GetKeyName(step.key));
	}
	return true;
}

}

extern "C" int SDL_PollEvent(SDL_Event *event)
{
	static PollFunc real = reinterpret_cast<PollFunc>(dlsym(RTLD_NEXT, "SDL_PollEvent"));
	if (!loaded)
	{
		Load();
	}
	if (event != nullptr)
	{
		// The release and character of a press come in the program's next pass, after the press
		// has been acted on, the release once the key has been held long enough.
		if (passedSincePress && !pending.empty() && NowMs() >= pending.front().notBefore)
		{
			*event = pending.front().event;
			pending.pop_front();
			return 1;
		}
		if (pending.empty() && NextPress(event))
		{
			return 1;
		}
	}
	int got = real(event);
	if (got == 0 && event != nullptr)
	{
		passedSincePress = true;
	}
	return got;
}

extern "C" SDL_Cursor *SDL_CreateColorCursor(SDL_Surface *surface, int hot_x, int hot_y)
{
	typedef SDL_Cursor *(*CreateFunc)(SDL_Surface *, int, int);
	static CreateFunc real = reinterpret_cast<CreateFunc>(dlsym(RTLD_NEXT, "SDL_CreateColorCursor"));
	if (getenv("TARVEL_CURSORS") != nullptr && surface != nullptr && surface->format->BytesPerPixel == 4
		&& SDL_LockSurface(surface) == 0)
	{
		uint32_t tip = 0;
		int opaque = 0;
		for (int y = 0; y < surface->h; ++y)
		{
			const uint8_t *row = static_cast<const uint8_t *>(surface->pixels) + size_t(y) * surface->pitch;
			for (int x = 0; x < surface->w; ++x)
			{
				uint32_t pixel;
				memcpy(&pixel, row + x * 4, 4);
				Uint8 r, g, b, a;
				SDL_GetRGBA(pixel, surface->format, &r, &g, &b, &a);
				if (x == 0 && y == 0) tip = (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
				opaque += a != 0;
			}
		}
		SDL_UnlockSurface(surface);
		fprintf(stderr, "[cursor] %dx%d hot %d,%d tip %08X opaque %d\n", surface->w, surface->h, hot_x, hot_y,
			unsigned(tip), opaque);
	}
	return real(surface, hot_x, hot_y);
}
