// The predefined names, in index order: the one list from which both the enumeration ENamedName
// (NAME_ followed by the text) and the name table's text table are generated.
//
// Every entry's index is fixed and relied upon elsewhere (saved data carries texts, but code
// switches on these constants and uses runs of them as ranges, such as Auto to SoundSlot7), so
// entries are never reordered, removed or inserted; no two may be equal without regard to case.
//
// xx(Name) is a name whose text is the identifier itself; xy(Name, "text") one whose text is not
// a valid identifier. Include this file with both macros defined; it undefines neither.
// No include guard: it is meant to be included more than once.

// 0 to 15
xx(None) xx(Null) xx(Super) xx(Object)
xx(Actor) xx(Untranslated) xx(Tolm) xx(Umbrane)
xx(Sorvu) xx(Kestel) xx(Oxbel) xx(Blood)
xx(BloodSplatter) xx(AxeBlood) xx(Spray) xx(Ghost)

// 16 to 31
xx(Reflective) xx(Additive) xx(Cumulative) xx(Fuzzy)
xx(Opaque) xx(Stencil) xx(AddStencil) xx(Normal)
xx(SoulTrans) xx(OptFuzzy) xx(Add) xx(Shaded)
xx(AddShaded) xx(TranslucentStencil) xx(Shadow) xx(Subtract)

// 32 to 47
xx(Subtractive) xx(FillColor) xx(Mana) xx(Armor)
xx(Auto) xx(Weapon) xx(Voice) xx(Item)
xx(Body) xx(SoundSlot5) xx(SoundSlot6) xx(SoundSlot7)
xx(Platform) xx(PlatformMetal) xx(Silence) xx(Lava)

// 48 to 63
xx(Water) xx(Ice) xx(Earth) xx(PlatformMetal2)
xx(DoorNormal) xx(DoorHeavy) xx(DoorMetal) xx(DoorCreak)
xx(DoorMetal2) xx(Wind) xx(PointPusher) xx(PointPuller)
xx(UpperStackLookOnly) xx(LowerStackLookOnly) xx(BulletPuff) xx(KestelPuff)

// 64 to 79
xx(MaulerPuff) xx(Fatso) xx(Arachnotron) xx(BaronOfHell)
xx(Cyberdemon) xx(SpiderMastermind) xx(Ironlich) xx(Minotaur)
xx(Sorcerer2) xx(Berserk) xx(Soulsphere) xx(Megasphere)
xx(TolmPlayer) xx(UmbranePlayer) xx(KestelPlayer) xx(FighterPlayer)

// 80 to 95
xx(ClericPlayer) xx(MagePlayer) xx(PlimPlayer) xx(ChickenPlayer)
xx(PigPlayer) xx(ArtiPoisonBag1) xx(ArtiPoisonBag2) xx(ArtiPoisonBag3)
xx(QuestItem) xx(BasicArmor) xx(ArtiFly) xx(Clip)
xx(Shell) xx(RocketAmmo) xx(Cell) xx(Mana1)

// 96 to 111
xx(Mana2) xx(FWeapQuietus) xx(CWeapWraithverge) xx(MWeapBloodscourge)
xx(LightningZap) xx(ClipOfBullets) xx(PoisonBolts) xx(ElectricBolts)
xx(HEGrenadeRounds) xx(PhosphorusGrenadeRounds) xx(MiniMissiles) xx(EnergyPod)
xx(KestelCrossbow) xx(AssaultGun) xx(FlameThrower) xx(MiniMissileLauncher)

// 112 to 127
xx(KestelGrenadeLauncher) xx(Mauler) xx(AcolyteBlue) xx(SpectralLightningV1)
xx(SpectralLightningV2) xx(TeleportDest) xx(TeleportDest2) xx(AlienSpectre1)
xx(AlienSpectre2) xx(AlienSpectre3) xx(AlienSpectre4) xx(AlienSpectre5)
xx(Oracle) xx(Chicken) xx(Pig) xx(Spawn)

// 128 to 143
xx(See) xx(Pain) xx(Melee) xx(Missile)
xx(Crash) xx(Death) xx(Raise) xx(Wound)
xx(Heal) xx(Crush) xx(Yes) xx(No)
xx(Greetings) xx(Idle) xx(GenericFreezeDeath) xx(GenericCrush)

// 144 to 159
xx(Bounce) xx(Wall) xx(Floor) xx(Ceiling)
xx(Creature) xx(XDeath) xx(Burn) xx(Disintegrate)
xx(Brainexplode) xx(Select) xx(Deselect) xx(Ready)
xx(Fire) xx(Hold) xx(AltFire) xx(AltHold)

// 160 to 175
xx(Flash) xx(AltFlash) xx(Reload) xx(Zoom)
xx(User1) xx(User2) xx(User3) xx(User4)
xx(Active) xx(Inactive) xx(Pickup) xx(Use)
xx(Drop) xx(Fist) xx(Chainsaw) xx(Pistol)

// 176 to 191
xx(Shotgun) xx(SSG) xx(Chaingun) xx(Rocket)
xx(Plasma) xx(BFG) xx(Dagger) xx(Drowning)
xx(Slime) xx(Telefrag) xx(Falling) xx(Suicide)
xx(Exit) xx(Railgun) xx(Poison) xx(Electric)

// 192 to 207
xx(BFGSplash) xx(DrainLife) xx(Massacre) xx(InstantDeath)
xx(PoisonCloud) xx(Hitscan) xx(Extreme) xx(MDK)
xx(Cast) xx(Random) xx(Random2) xx(Cos)
xx(Sin) xx(Alpha) xx(Angle) xx(Args)

// 208 to 223
xx(CeilingZ) xx(FloorZ) xx(Health) xx(Pitch)
xx(Special) xx(TID) xx(TIDtoHate) xx(WaterLevel)
xx(X) xx(Y) xx(Z) xx(MomX)
xx(MomY) xx(MomZ) xx(Abs) xx(ACS_NamedExecuteWithResult)

// 224 to 239
xx(CallACS) xx(Sqrt) xx(CheckClass) xx(IsPointerEqual)
xx(Pick) xx(MapSpot) xx(PatrolPoint) xx(PatrolSpecial)
xx(Communicator) xx(ZFloor) xx(ZCeiling) xx(Height)
xx(Type) xx(Arg0) xx(Arg1) xx(Arg2)

// 240 to 255
xx(Arg3) xx(Arg4) xx(Arg0Str) xx(Arg1Str)
xx(Id) xx(MoreIds) xx(V1) xx(V2)
xx(Sidefront) xx(Sideback) xx(Offsetx) xx(Offsety)
xx(Texturetop) xx(Texturebottom) xx(Texturemiddle) xx(Sector)

// 256 to 271
xx(Heightfloor) xx(Heightceiling) xx(Lightlevel) xx(Texturefloor)
xx(Textureceiling) xx(Nodecals) xx(Skill1) xx(Skill2)
xx(Skill3) xx(Skill4) xx(Skill5) xx(Skill6)
xx(Skill7) xx(Skill8) xx(Skill9) xx(Skill10)

// 272 to 287
xx(Skill11) xx(Skill12) xx(Skill13) xx(Skill14)
xx(Skill15) xx(Skill16) xx(Medium) xx(Hard)
xx(Ambush) xx(Dormant) xx(Class0) xx(Class1)
xx(Class2) xx(Class3) xx(Class4) xx(Class5)

// 288 to 303
xx(Class6) xx(Class7) xx(Class8) xx(Class9)
xx(Class10) xx(Class11) xx(Class12) xx(Class13)
xx(Class14) xx(Class15) xx(Class16) xx(Single)
xx(Coop) xx(Dm) xx(Translucent) xx(Invisible)

// 304 to 319
xx(Friend) xx(Kestelally) xx(Standing) xx(Countsecret)
xx(Score) xx(Roll) xx(Scale) xx(ScaleX)
xx(ScaleY) xx(Floatbobphase) xx(Blocking) xx(Blockmonsters)
xx(Twosided) xx(Dontpegtop) xx(Dontpegbottom) xx(Secret)

// 320 to 335
xx(Blocksound) xx(Dontdraw) xx(Mapped) xx(Monsteractivate)
xx(Blockplayers) xx(Blockeverything) xx(Zoneboundary) xx(Jumpover)
xx(Blockfloaters) xx(Clipmidtex) xx(Wrapmidtex) xx(Midtex3d)
xx(Checkswitchrange) xx(Firstsideonly) xx(Transparent) xx(Passuse)

// 336 to 351
xx(Repeatspecial) xx(Conversation) xx(Locknumber) xx(Midtex3dimpassible)
xx(Playercross) xx(Playeruse) xx(Playeruseback) xx(Monstercross)
xx(Impact) xx(Playerpush) xx(Missilecross) xx(Anycross)
xx(Monsteruse) xx(Monsterpush) xx(Mirsk) xx(MirskTranslated)

// 352 to 367
xx(Pellam) xx(Xpanningfloor) xx(Ypanningfloor) xx(Xpanningceiling)
xx(Ypanningceiling) xx(Xscalefloor) xx(Yscalefloor) xx(Xscaleceiling)
xx(Yscaleceiling) xx(Rotationfloor) xx(Rotationceiling) xx(Lightfloor)
xx(Lightceiling) xx(Lightfloorabsolute) xx(Lightceilingabsolute) xx(Gravity)

// 368 to 383
xx(Lightcolor) xx(Fadecolor) xx(Desaturation) xx(SoundSequence)
xx(Silent) xx(Nofallingdamage) xx(Dropactors) xx(NoRespawn)
xx(Alphafloor) xx(Alphaceiling) xx(Renderstylefloor) xx(Renderstyleceiling)
xx(Waterzone) xx(offsetx_top) xx(offsety_top) xx(offsetx_mid)

// 384 to 399
xx(offsety_mid) xx(offsetx_bottom) xx(offsety_bottom) xx(scalex_top)
xx(scaley_top) xx(scalex_mid) xx(scaley_mid) xx(scalex_bottom)
xx(scaley_bottom) xx(light) xx(lightabsolute) xx(lightfog)
xx(nofakecontrast) xx(smoothlighting) xx(blockprojectiles) xx(blockuse)

// 400 to 415
xx(hidden) xx(blocksight) xx(blockhitscan) xx(Renderstyle)
xx(ceilingplane_a) xx(ceilingplane_b) xx(ceilingplane_c) xx(ceilingplane_d)
xx(floorplane_a) xx(floorplane_b) xx(floorplane_c) xx(floorplane_d)
xx(damageamount) xx(damagetype) xx(damageinterval) xx(leakiness)

// 416 to 431
xx(damageterraineffect) xx(damagehazard) xx(floorterrain) xx(ceilingterrain)
xx(Amount) xx(Text) xx(Displaycost) xx(Yesmessage)
xx(Nomessage) xx(Log) xx(Giveitem) xx(Nextpage)
xx(Closedialog) xx(Cost) xx(Page) xx(Count)

// 432 to 447
xx(Name) xx(Panel) xx(Dialog) xx(Ifitem)
xx(Choice) xx(Link) xx(Mainmenu) xx(Episodemenu)
xx(Playerclassmenu) xx(SorvuDefaultPlayerclassmenu) xx(Skillmenu) xx(Startgame)
xx(StartgameConfirm) xx(StartgameConfirmed) xx(Loadgamemenu) xx(Savegamemenu)

// 448 to 463
xx(Readthismenu) xx(Optionsmenu) xx(Quitmenu) xx(Savemenu)
xx(Playermenu) xx(Playerbox) xx(Team) xx(Color)
xx(Red) xx(Green) xx(Blue) xx(Class)
xx(Skin) xx(Gender) xx(Autoaim) xx(Switch)

// 464 to 479
xx(Playerdisplay) xx(Controlmessage) xx(Crosshairs) xx(Colorpickermenu)
xx(Mididevices) xx(Aldevices) xx(CustomizeControls) xx(MessageOptions)
xx(AutomapOptions) xx(ScoreboardOptions) xx(MapColorMenu) xx(GameplayOptions)
xx(CompatibilityOptions) xx(MouseOptions) xx(JoystickOptions) xx(SoundOptions)

// 480 to 495
xx(AdvSoundOptions) xx(ModReplayerOptions) xx(VideoOptions) xx(JoystickConfigMenu)
xx(VMEnterText) xx(VMTestText) xx(VideoModeMenu) xx(res_0)
xx(res_1) xx(res_2) xx(res_3) xx(res_4)
xx(res_5) xx(res_6) xx(res_7) xx(res_8)

// 496 to 511
xx(res_9) xx(AlwaysRun) xx(Inter_Chess) xx(Inter_Kestel)
xx(Inter_Kestel_Good) xx(Inter_Kestel_Sad) xx(Inter_Kestel_Bad) xx(Inter_Kestel_Lose)
xx(Inter_Kestel_MAP03) xx(Inter_Kestel_MAP10) xx(Multiplayer) xx(ColorSet)
xx(NeverSwitchOnPickup) xx(MoveBob) xx(StillBob) xx(PlayerClass)

// 512
xx(Wi_NoAutostartMap)
