// Video modes and graphics start-up of the platform layer: the video-mode service (global Video),
// the frame buffer created for a mode with fallbacks, mode queries against the fixed list of
// window sizes, the mouse cursor, and the platform's empty hooks for CD audio, movies and the
// frame-rate limit.
#ifndef __HARDWARE_H__
#define __HARDWARE_H__

#include "v_video.h"

class FTexture;
struct SDL_Surface;

// Starts the platform's video and creates Video. Fatal when video cannot start. Registers
// I_ShutdownGraphics as an exit function.
void I_InitGraphics();
// Deletes the screen and Video and stops the platform's video.
void I_ShutdownGraphics();
// Destroys the screen's window with its renderer and texture, leaving the screen without them,
// before SDL ends for good (the fatal-error alert): SDL would not free the renderer itself, and
// the screen's own destruction comes after SDL is gone.
void I_ReleaseWindow();

// The frame buffer for a mode, fullscreen as the fullscreen setting says; width and height may be
// changed to the size actually made. old is the current screen or null; it is reused when the size
// is unchanged, else replaced and deleted.
DFrameBuffer *I_SetMode(int &width, int &height, DFrameBuffer *old);

// Whether the size is one of the listed modes of that depth.
bool I_CheckResolution(int width, int height, int bits);
// Replaces the size with the closest listed mode of that depth: the nearest at least as large
// when there is one, else the nearest. Left alone when it is listed or nothing is.
void I_ClosestResolution(int *width, int *height, int bits);

// The frame-rate limit; nothing limits frames on this platform.
void I_SetFPSLimit(int limit);

// The mouse cursor from a 32-bit picture of at most 32 x 32 pixels (rows of BGRA words, pitch in
// bytes), the hot spot at its top-left corner; null restores the system cursor. False when the
// picture is larger than 32 x 32, and nothing changes.
bool I_SetCursorPixels(const uint8_t *pixels, int width, int height, int pitch);
// The mouse cursor from a texture of at most 32 x 32 pixels, its top-left corner the hot spot; null
// or the null texture restores the system cursor. False when the texture is larger, and nothing
// changes.
bool I_SetCursor(FTexture *cursorpic);
// The picture of the custom cursor (32 x 32 32-bit pixels), or null while the system cursor shows.
const SDL_Surface *I_GetCursorSurface();

// The platform's hooks for CD audio and movies: there is no CD drive nor movie player here, so
// every request fails or does nothing.
enum ECDModes
{
	CDMode_Unknown,
	CDMode_NotReady,
	CDMode_Pause,
	CDMode_Play,
	CDMode_Stop,
	CDMode_Open
};

bool CD_Init();
bool CD_Init(int device);
bool CD_InitID(unsigned int id, int guess = -1);
void CD_Close();
bool CD_Play(int track, bool looping);
bool CD_PlayNoWait(int track, bool looping);
bool CD_PlayCD(bool looping);
bool CD_PlayCDNoWait(bool looping);
void CD_Stop();
void CD_Pause();
bool CD_Resume();
void CD_Eject();
bool CD_UnEject();
ECDModes CD_GetMode();
bool CD_CheckTrack(int track);

// Plays a movie file: -1, the movie was not played.
int I_PlayMovie(const char *movie);


// Makes the renderer object of the program.
void I_CreateRenderer();

#endif
