// The renderer's view: where the eye is and where it looks, the view window and every projection
// constant derived from it, the light fall-off factors, the freelook rows, the fixed colormaps,
// and the frame driver that draws one view. Every later stage of a frame reads the globals here;
// they change only through the set-up functions below.
//
// The angle tables (tantoangle) are filled at program start, before anything can ask for an angle;
// the trigonometric tables (tables.h) by R_Init.
#ifndef __R_MAIN_H__
#define __R_MAIN_H__

#include "basictypes.h"
#include "r_defs.h"
#include "r_draw.h"
#include "tarray.h"
#include "textures.h"
#include "dobject.h"
#include "s_sound.h"
#include "stats.h"

class AActor;
class DCanvas;
struct player_t;
struct FDynamicColormap;
struct FSpecialColormap;

// Light maps per colormap: level 0 is the brightest.
enum { NUMCOLORMAPS = 32 };

// Entry i is the angle whose tangent is i / 2048, for i from 0 to 2048.
extern angle_t tantoangle[2049];

// Fills tantoangle.
void R_InitPointToAngle();

// The angle of num / den for 0 <= num <= den, through tantoangle. A denominator under 512 raw
// units gives 45 degrees less one.
angle_t SlopeDiv(unsigned int num, unsigned int den);

// The binary angle of the vector from (x1, y1) to (x2, y2); 0 for the zero vector.
angle_t R_PointToAngle2(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2);
// The length of (dx, dy) through the angle tables.
fixed_t R_PointToDist2(fixed_t dx, fixed_t dy);
// The render tree's subsector that holds the point.
subsector_t *R_PointInSubsector(fixed_t x, fixed_t y);

// What the view set-up reads of the camera. R_SetViewCamera fills it from an actor; the tests fill
// it by hand for views from anywhere. actor names the actor it describes: a frame from any other
// actor has lost its camera.
struct FViewCamera
{
	AActor *actor = nullptr;
	player_t *player = nullptr;		// the camera's player, null for things and monsters
	fixed_t x = 0, y = 0, z = 0;	// z is the eye: the player's view height or the actor's camera height
	angle_t angle = 0;
	int pitch = 0;					// positive looks down
	int extralight = 0;
	int fixedcolormap = -1;			// special colormap number, or -1
	int fixedlightlevel = -1;		// 0..31, or -1
	int health = 100;
	bool showviewer = false;		// a chase or death camera: the viewer's own body is drawn
	// The earthquakes that reach the camera: their number and summed intensities and offsets
	// (FQuakeJiggers' twelve values in order), shaking the eye after the interpolation.
	int quakes = 0;
	fixed_t quake[12] = {};
};
extern FViewCamera ViewCamera;

// Sets ViewCamera up for a view from actor. A player's body views through its player's camera
// (which becomes the body when the player has none); the eye is the player's view height for a
// body, the class's camera height above any other actor, or a chase position behind it for a
// player's chase camera and, with r_deathcamera, a dead camera. Returns the camera, or null for a
// null actor.
AActor *R_SetViewCamera(AActor *actor);

// One record per actor that has been viewed: where its eye was at the last two tics.
struct InterpolationViewer
{
	AActor *viewedActor;
	int otic;
	fixed_t oviewx, oviewy, oviewz;
	fixed_t nviewx, nviewy, nviewz;
	int oviewpitch, nviewpitch;
	angle_t oviewangle, nviewangle;
};
extern TArray<InterpolationViewer> PastViewers;

// The eye.
extern AActor *camera;
extern fixed_t viewx, viewy, viewz;
extern angle_t viewangle;
extern int viewpitch;
extern fixed_t viewsin, viewcos, viewtansin, viewtancos;
extern sector_t *viewsector;
extern int extralight;
extern fixed_t r_TicFrac;
extern uint32_t r_FrameTime;
extern bool r_showviewer;
extern bool r_NoInterpolate;

// Fixed light: a colormap or a light level (level x 256) that overrides all lighting.
extern BYTE *fixedcolormap;
extern FSpecialColormap *realfixedcolormap;
extern int fixedlightlev;

// The window.
extern int viewwidth, viewheight, viewwindowx, viewwindowy, freelookviewheight;
extern int centerx, centery, centerxwide;
extern fixed_t centerxfrac, centeryfrac;
extern fixed_t FocalTangent, FocalLengthX, FocalLengthY;
extern float FocalLengthXfloat;
extern fixed_t yaspectmul, baseyaspectmul;
extern float iyaspectmulfloat;
extern fixed_t InvZtoScale;
extern float WallTMapScale2;
extern int viewingrangerecip;
extern angle_t xtoviewangle[MAXWIDTH + 1];
extern fixed_t yslope[MAXHEIGHT];
extern fixed_t globaluclip, globaldclip;
extern short screenheightarray[MAXWIDTH];
extern short zeroarray[MAXWIDTH];
extern int halfviewwidth;
extern fixed_t pspritexscale, pspriteyscale, pspritexiscale;
extern int WidescreenRatio;
// DrawFSHUD, set by the window set-up, lives with the frame display (d_main.h).
extern int FieldOfView;
extern float LastFOV;
extern int setblocks;
extern bool setsizeneeded;

// Light fall-off.
extern int r_BaseVisibility, r_WallVisibility, r_FloorVisibility, r_SpriteVisibility;
extern float r_TiltVisibility, CurrentVisibility;
extern int MaxVisForWall, MaxVisForFloor;

// The view before sky boxes and stacked sectors move it.
extern fixed_t stacked_viewx, stacked_viewy, stacked_viewz;
extern angle_t stacked_angle;
extern int stacked_extralight;
extern float stacked_visibility;

extern int R_OldBlend;

// Whether the game shows the 3D view at all (the game flow clears it on other screens).
extern bool viewactive;
// The top row of the status bar, in screen rows.
extern int ST_Y;

// Frame state.
extern DCanvas *RenderTarget;
extern bool bRenderingToCanvas;
extern int WindowLeft, WindowRight;
extern WORD MirrorFlags;
extern seg_t *ActiveWallMirror;
extern int CurrentMirror;
extern TArray<size_t> WallMirrors;
extern bool r_dontmaplines;
extern bool r_fakingunderwater;
// Times of the last frame's passes; nothing runs the wall scan timer.
extern class cycle_t WallCycles, PlaneCycles, MaskedCycles, WallScanCycles;

// View set-up.
void R_SetupFrame(AActor *actor);
void R_InterpolateView(player_t *player, fixed_t frac, InterpolationViewer *iview);
void R_ResetViewInterpolation();
void R_RebuildViewInterpolation(player_t *player);
bool R_GetViewInterpolationStatus();
void R_ClearPastViewer(AActor *actor);
void R_FreePastViewers();
void R_SetViewAngle();
void R_CopyStackedViewParameters();
void R_SetupFreelook();
void R_SetupColormap(player_t *player);

// Field of view, in degrees, clamped to 5..170.
void R_SetFOV(float fov);

class FCanvasTexture;
class FArchive;
// The camera textures of the level: each is painted from its viewpoint after every drawn frame
// in which something read it. Entries are owned by the list; the viewpoints are collector roots.
class FCanvasTextureInfo
{
public:
	FCanvasTextureInfo *next;
	TObjPtr<AActor> viewActor;
	FCanvasTexture *canvasTexture;
	FTextureID textureId;
	int fieldOfView;

	// Points the texture at a viewpoint; a texture that is not a canvas is refused with a message.
	static void Add(AActor *viewpoint, FTextureID picnum, int fov);
	static void UpdateAll();
	static void EmptyList();
	static void Serialize(FArchive &arc);
	static void Mark();

private:
	static FCanvasTextureInfo *List;
};
float R_GetFOV();
void R_SetViewSize(int blocks);
void R_ExecuteSetViewSize();
// Window size (3..12), full width and height, status bar top. Sizes outside 2 .. the widest and
// highest view the fixed arrays hold are clamped into it.
void R_SetWindow(int windowSize, int fullWidth, int fullHeight, int stHeight);
void R_SWRSetWindow(int windowSize, int fullWidth, int fullHeight, int stHeight, int trueratio);
void R_InitTextureMapping();
void R_SetVisibility(float vis);
float R_GetVisibility();

// The frame.
void R_RenderActorView(AActor *actor, bool dontmaplines = false);
// Draws a view into a canvas and restores the screen's window. False, drawing nothing, when the
// size is below 2 or beyond the widest and highest view.
bool R_RenderViewToCanvas(AActor *actor, DCanvas *canvas, int x, int y, int width, int height,
	bool dontmaplines = false);
void R_SetupBuffer();
// Draws the view reflected in a mirror's draw segment; mirrors seen in it follow, down to depth 4.
void R_EnterMirror(struct drawseg_t *ds, int depth);
void R_Init();
void R_Shutdown();
void R_InitRenderer();
void R_ShutdownRenderer();
void R_MultiresInit();

// The 3D view's window on the screen: left column, top row, width and height in pixels, and the
// screen-size setting (above 9: the view is the full width). The view code sets them with the
// screen size; until then the view fills a 320 x 200 screen.
extern int viewwindowx, viewwindowy, viewwidth, viewheight;
extern int setblocks;
// Whether the 3D view is drawn this frame (not the automap or a full-screen page).
extern bool viewactive;

#endif
