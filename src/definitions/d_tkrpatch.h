// Tinkrite patches: the text patch format for the game's tables.
#ifndef D_TKRPATCH_H
#define D_TKRPATCH_H

// Applies a patch file; false when it could not be read.
bool D_LoadTkrFile(const char *patchfile);
// Applies the patch lumps of the loaded data.
int D_LoadTkrLumps();
// Ends patching: what the patches changed takes effect.
void FinishTkrPatch();

#endif
