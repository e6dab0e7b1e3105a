// Sky boxes and stacked-sector portals set up while a map loads: which viewpoint each sector
// plane opens onto, the plane's translucency, and whether its flat becomes the sky. The renderer
// draws them; the viewpoints are actors of their own.
#ifndef __P_PORTALS_H__
#define __P_PORTALS_H__


class ASkyViewpoint;
struct line_t;
struct sector_t;

// Pairs the map-placed stack points of each id with the sectors they stand in.
void P_SetupPortals();
// Sector_SetPortal anchor lines: a pair of stack points at the anchor line and its reference
// line, given to every sector of the tag (plane 0 floor, 1 ceiling, 2 both). alpha is not used;
// the reference line's fifth argument gives it.
void P_SpawnPortal(line_t *line, int sectortag, int plane, int alpha);
// A sky camera placed for another engine's sky box lines: the first Sector_SetPortal line of
// its sector with type 2 gives the camera to the sectors it names.
void P_SpawnSkybox(ASkyViewpoint *origin);

#endif
