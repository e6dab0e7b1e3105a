// The lock of the music code: songs and MIDI devices that render on the sound output's stream
// thread guard what the game thread changes with one of these. It is recursive; every Enter must be
// paired with a Leave on the same thread, and it must be unlocked when destroyed.
#ifndef I_CRITICALSECTION_H
#define I_CRITICALSECTION_H

struct SDL_mutex;

class FCriticalSection
{
public:
	FCriticalSection();
	~FCriticalSection();
	FCriticalSection(const FCriticalSection &) = delete;
	FCriticalSection &operator=(const FCriticalSection &) = delete;

	void Enter();
	void Leave();

private:
	SDL_mutex *CritSec;
};

// Holds a critical section for the lifetime of the guard.
class FCriticalSectionGuard
{
public:
	explicit FCriticalSectionGuard(FCriticalSection &cs) : Section(cs) { Section.Enter(); }
	~FCriticalSectionGuard() { Section.Leave(); }
	FCriticalSectionGuard(const FCriticalSectionGuard &) = delete;
	FCriticalSectionGuard &operator=(const FCriticalSectionGuard &) = delete;

private:
	FCriticalSection &Section;
};

#endif
