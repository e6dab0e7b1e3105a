// The deathmatch announcer: its own obituary lines with a spoken line for each kill, telefrag and
// suicide, a greeting at a deathmatch level's start, and spoken lines when the local view loses a
// spree or makes a multiple kill. Switched by cl_bbannounce.
//
// Everything here is local to one node: the lines it prints and speaks depend on the console
// player and on a setting of this machine, so its random draws come from a stream of its own that
// the simulation never reads, saves or compares, and nothing here touches the world.
#ifndef ANNOUNCER_H
#define ANNOUNCER_H

class AActor;

// A deathmatch level has been set up: forgets the last line and greets when switched on.
void AnnounceGameStart();
// A player's body died (killer none or a player's body). True when the announcer printed the
// obituary, so the ordinary one is not printed.
bool AnnounceKill(AActor *killer, AActor *killee);
bool AnnounceTelefrag(AActor *killer, AActor *killee);
// The death code's spree and multiple-kill messages: false lets it show its own (always, here).
bool AnnounceSpree(AActor *who);
bool AnnounceSpreeLoss(AActor *who);
bool AnnounceMultikill(AActor *who);
// Speaks one line on the voice channel, heard everywhere; lines are at least 5 tics apart.
void DoVoiceAnnounce(const char *sound);

// The level time of the last spoken line, 0 for none yet.
extern int LastAnnounceTime;
// The sound name of the last spoken line, empty for none since the program started.
const char *AnnounceLastSpoken();

#endif
