// The generalized line types of the first game's extended engine. The low three bits of a type
// are its trigger (walk, use or shoot, once or repeatable; 6 and 7 are doors worked by hand); the
// other bits are decoded here into the arguments of one engine special.
//
// In each range:   target = mask [bits : result, ...]
// takes the type's bits under the mask and, where they equal a listed value, sets the target
// (the engine arguments arg2 to arg5, or the trigger flags) to the result; "|=" ORs it in.
// The first argument is always the line's tag.

// Floors (0x6000 - 0x7fff): speed bits 3-4, model or monsters bit 5, direction bit 6, target bits
// 7-9, change bits 10-11, crush bit 12.
[Generic_Floor] (0x6000, 0x7fff)
{
	arg2 = 0x0018 [0x0000:8, 0x0008:16, 0x0010:32, 0x0018:64]
	arg3 = 0x0380 [0x0300:24, 0x0380:32]
	arg4 = 0x0380 [0x0000:1, 0x0080:2, 0x0100:3, 0x0180:4, 0x0200:5, 0x0280:6]
	arg5 = 0x0c00 [0x0400:1, 0x0800:2, 0x0c00:3]
	arg5 |= 0x0c20 [0x0420:4, 0x0820:4, 0x0c20:4]
	arg5 |= 0x0040 [0x0040:8]
	arg5 |= 0x1000 [0x1000:16]
	flags |= 0x0c20 [0x0020:16]
}

// Ceilings (0x4000 - 0x5fff): the same layout as the floors.
[Generic_Ceiling] (0x4000, 0x5fff)
{
	arg2 = 0x0018 [0x0000:8, 0x0008:16, 0x0010:32, 0x0018:64]
	arg3 = 0x0380 [0x0300:24, 0x0380:32]
	arg4 = 0x0380 [0x0000:1, 0x0080:2, 0x0100:3, 0x0180:4, 0x0200:5, 0x0280:6]
	arg5 = 0x0c00 [0x0400:1, 0x0800:2, 0x0c00:3]
	arg5 |= 0x0c20 [0x0420:4, 0x0820:4, 0x0c20:4]
	arg5 |= 0x0040 [0x0040:8]
	arg5 |= 0x1000 [0x1000:16]
	flags |= 0x0c20 [0x0020:16]
}

// Doors (0x3c00 - 0x3fff): speed bits 3-4, kind bits 5-6 (open-wait-close, open, close-wait-open,
// close), monsters bit 7, delay bits 8-9 (1, 4, 9 or 30 seconds, given in eighths of 35 tics).
[Generic_Door] (0x3c00, 0x3fff)
{
	arg2 = 0x0018 [0x0000:16, 0x0008:32, 0x0010:64, 0x0018:128]
	arg3 = 0x0060 [0x0000:64, 0x0020:65, 0x0040:66, 0x0060:67]
	arg4 = 0x0300 [0x0000:8, 0x0100:34, 0x0200:69, 0x0300:240]
	flags |= 0x0080 [0x0080:16]
}

// Locked doors (0x3800 - 0x3bff): speed bits 3-4, kind bit 5 (open-wait-close or open), key bits
// 6-8, and bit 9 when a skull and a card of one colour open alike.
[Generic_Door] (0x3800, 0x3bff)
{
	arg2 = 0x0018 [0x0000:16, 0x0008:32, 0x0010:64, 0x0018:128]
	arg3 = 0x0020 [0x0000:64, 0x0020:65]
	arg4 = 34
	arg5 = 0x03c0 [0x0000:LOCK_ANY_KEY, 0x0040:LOCK_RED_CARD, 0x0080:LOCK_BLUE_CARD,
		0x00c0:LOCK_YELLOW_CARD, 0x0100:LOCK_RED_SKULL, 0x0140:LOCK_BLUE_SKULL,
		0x0180:LOCK_YELLOW_SKULL, 0x01c0:LOCK_ALL_SIX]
	arg5 = 0x03c0 [0x0200:LOCK_ANY_KEY, 0x0240:LOCK_RED, 0x0280:LOCK_BLUE, 0x02c0:LOCK_YELLOW,
		0x0300:LOCK_RED, 0x0340:LOCK_BLUE, 0x0380:LOCK_YELLOW, 0x03c0:LOCK_ALL_THREE]
}

// Lifts (0x3400 - 0x37ff): speed bits 3-4, monsters bit 5, delay bits 6-7 (1, 3, 5 or 10
// seconds), target bits 8-9 (lowest floor, next floor, lowest ceiling, up and down for ever).
[Generic_Lift] (0x3400, 0x37ff)
{
	arg2 = 0x0018 [0x0000:16, 0x0008:32, 0x0010:64, 0x0018:128]
	arg3 = 0x00c0 [0x0000:8, 0x0040:24, 0x0080:40, 0x00c0:80]
	arg4 = 0x0300 [0x0000:1, 0x0100:2, 0x0200:3, 0x0300:4]
	flags |= 0x0020 [0x0020:16]
}

// Stairs (0x3000 - 0x33ff): speed bits 3-4, monsters bit 5, step bits 6-7 (4, 8, 16 or 24 units),
// up bit 8, ignore-texture bit 9.
[Generic_Stairs] (0x3000, 0x33ff)
{
	arg2 = 0x0018 [0x0000:2, 0x0008:4, 0x0010:16, 0x0018:32]
	arg3 = 0x00c0 [0x0000:4, 0x0040:8, 0x0080:16, 0x00c0:24]
	arg4 = 0x0300 [0x0100:1, 0x0200:2, 0x0300:3]
	flags |= 0x0020 [0x0020:16]
}

// Crushers (0x2f80 - 0x2fff): speed bits 3-4, monsters bit 5, silent bit 6.
[Generic_Crusher] (0x2f80, 0x2fff)
{
	arg2 = 0x0018 [0x0000:8, 0x0008:16, 0x0010:32, 0x0018:64]
	arg3 = 0x0018 [0x0000:8, 0x0008:16, 0x0010:32, 0x0018:64]
	arg4 = 0x0040 [0x0040:1]
	arg5 = CRUSH
	flags |= 0x0020 [0x0020:16]
}
