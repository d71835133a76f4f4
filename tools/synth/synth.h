#pragma once
// The game's sound effects, made from code so they need no recorded assets. Deterministic: a
// fixed-seed noise generator, so the same build writes the same bytes every time.
#include "engine/audio/wav.h"

namespace synth {

constexpr int kSampleRate = 44100;
// The clips added for the interface and the moments are made at 44.1 kHz and kept at half that: what
// they sound has nothing above 11 kHz, and the page downloads them.
inline constexpr int kEffectRate = 22050;

// A short bright click for each laid brick (~75 ms, peak -6 dBFS so a row of them overlapping stays clean).
engine::PcmClip BrickClick();

// The building's jump onto the truck: a rising band-passed whoosh, then a low thump with a short body
// (~0.8 s, peak -3 dBFS).
engine::PcmClip BuildingJump();

// The finished building: a bright rising arpeggio of four bell notes (C E G C) that rings on (~1.3 s,
// peak -6 dBFS).
engine::PcmClip CompleteChime();

// A bill landing on the money: a paper flick and a small bright coin ping (~0.25 s, peak -9 dBFS, so a
// shower of them stays clean).
engine::PcmClip CashPing();

// A press on a button: a soft round pop (~45 ms, peak -12 dBFS).
engine::PcmClip ButtonPop();

// A purchase: two quick coin pings, the second a fourth higher, over a short register bell (~0.4 s,
// peak -6 dBFS).
engine::PcmClip PurchaseKaching();

// A press on a button that is off: two short low tones stepping down, dull rather than harsh (~0.2 s,
// peak -10 dBFS).
engine::PcmClip RefusedBonk();

// Three workers becoming one: a rising whoosh into a round pop with a little sparkle after (~0.7 s,
// peak -6 dBFS).
engine::PcmClip MergePop();

// The background music: four bars of a light tune at 120 beats a minute (C G Am F) on a plucked bass, a
// marimba's broken chords, a bell melody and soft drums, made to loop without a seam (8 s at 11.025 kHz,
// peak -23 dBFS, to sit under the sounds when played at full volume; few bits, a small download).
engine::PcmClip MusicLoop();
inline constexpr int kMusicRate = 11025;

// Every clip the game plays, by the file name it is loaded from.
struct NamedClip {
    const char* file;
    engine::PcmClip (*make)();
};
inline constexpr NamedClip kClips[] = {
    {"BrickSound.wav", BrickClick},       {"BuildingJumpSound.wav", BuildingJump}, {"CompleteSound.wav", CompleteChime},
    {"CashSound.wav", CashPing},          {"ButtonSound.wav", ButtonPop},          {"PurchaseSound.wav", PurchaseKaching},
    {"RefusedSound.wav", RefusedBonk},    {"MergeSound.wav", MergePop},            {"MusicLoop.wav", MusicLoop},
};

}  // namespace synth
