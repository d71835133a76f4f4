#pragma once
// "session.json": what the game knew when the player last left it, so the next start can pay the crew's
// work while the player was away. A file of its own beside the save, which it never changes:
//
//   {"version":2,"leftAt":1767225600.25,"folder":"/home/p/.local/share/BrickCrew/BrickCrew",
//    "record":"9b0c2f6d1e3a4b57","bricksPerSecond":2.5,"income":1.5,"selling":false,"paid":false,
//    "pace":[310.5,120.25,118.0]}
//
// leftAt: the calendar time of the leave (the platform's clock, seconds since 1970). folder: the data
// folder the file was written for. record: a fingerprint of the save file as it stood after the leave's
// save, the 64-bit FNV-1a of its bytes in 16 hex digits, so a session that does not belong to the save
// next to it (the game played on after the leave and was killed, a save restored from elsewhere) pays
// nothing. (Files of version 1 hold the same hash begun from 1469598103934665603, FNV's offset basis
// short of its last digit; they are still read, and held against that hash.) bricksPerSecond and income: the crew's
// rate at the leave. selling: the leave fell in a sale. paid: this leave's earnings were paid. pace: the
// pace meter's sums (bricks, crew work, seconds), carried into the next run.
//
// Written like the save: a temporary file, flushed, renamed over the old one.
#include <cstdint>
#include <optional>
#include <string>


namespace brick {

// The crew's measured pace over the last minutes of play: decaying sums of the bricks laid, of the
// crew's work (bricks a trip of the whole crew times its walking speed over the unhurried speed, times
// seconds) and of the seconds measured.
struct Pace {
    double bricks = 0;
    double work = 0;
    double seconds = 0;
};

struct Session {
    double leftAt = 0;
    std::string folder;
    uint64_t record = 0;
    float bricksPerSecond = 0;
    float income = 0;
    bool selling = false;
    bool paid = false;
    Pace pace;
    bool olderRecord = false;  // read from a file of version 1: `record` is that version's hash
};

class SessionManager {
public:
    static std::string SessionPath();  // data folder + separator + "session.json"

    // The file's session; nothing when there is no file (silently) or it is damaged (one log line).
    static std::optional<Session> Read();
    static bool Write(const Session& session);
    // Removes the temporaries that writes killed midway left beside the file. Only at a start, holding
    // the folder's lock, before anything writes.
    static void RemoveLeftoverTemporaries();

    // The text and the parse, for tests and tools. Parse refuses anything but a whole, sane session.
    static std::string Serialize(const Session& session);
    static std::optional<Session> Parse(const std::string& text);

    // The fingerprint of the save file as it is now: a 64-bit FNV-1a of its bytes; 0 without a file.
    static uint64_t SaveFingerprint();
    static uint64_t Fingerprint(const std::string& bytes);
    // The save file's fingerprint as `session` records one (a file of version 1, its own hash).
    static uint64_t SaveFingerprintFor(const std::optional<Session>& session);
    // The data folder as a session names it: absolute, through its symbolic links, normalised, as JSON
    // text can carry it.
    static std::string FolderKey(const std::string& folder);
    // The key to hold `session` against: FolderKey, or the folder as given (links unresolved) where the
    // session names it that way, as files of older games do.
    static std::string FolderKeyFor(const std::optional<Session>& session, const std::string& folder);
};

}  // namespace brick
