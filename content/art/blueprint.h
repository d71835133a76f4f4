#pragma once
// Building blueprints and the brick layout they produce. A blueprint is designer data (walls, courses,
// openings, floors, gable) read from JSON; the layout is the list of brick centres in laying order plus
// the slabs (floors, lintels) that carry bricks over empty space.
//
// Brick geometry is fixed for the whole game: every brick has the world rotation (0, 90, 0), so in
// building-local space it spans 0.25 along x, 0.25 high and 0.5 along z. Walls running along z are
// stretcher walls (0.25 thick), walls running along x are header walls (0.5 thick).
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json_fwd.hpp>

namespace content {

inline constexpr glm::vec3 kBrickExtent{0.25f, 0.25f, 0.5f};  // laid brick size in building space
inline constexpr glm::vec3 kBrickRotationDegrees{0.0f, 90.0f, 0.0f};
inline constexpr float kCourseHeight = 0.25f;
inline constexpr int kStageCount = 5;

// The brick total of each stage (1-based); 0 for an unknown stage.
int StageBrickTotal(int stage);

struct Box {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
};

// A door or window cut into a wall. `from`/`to` are measured along the wall from its start corner (the
// outline vertex it starts at, or an interior wall's `from` point); courses are [bottom, top).
struct Opening {
    enum class Kind { Door, Window };
    Kind kind = Kind::Window;
    bool interior = false;  // indexes interiorWalls instead of outline segments
    int wall = 0;
    float from = 0.0f;
    float to = 0.0f;
    int bottom = 0;
    int top = 0;
};

// An inside wall, given by its centre line; it butts against whatever walls it meets.
struct InteriorWall {
    glm::vec2 from{0.0f};  // (x, z)
    glm::vec2 to{0.0f};
    int bottom = 0;        // courses [bottom, top); top 0 means "to the wall top"
    int top = 0;
};

struct Blueprint {
    std::string name;
    int stage = 0;
    int brickTotal = 0;
    int courses = 0;                   // wall courses; the gable adds its own on top
    std::vector<glm::vec2> outline;    // outer wall faces (x, z), a closed rectilinear loop
    std::vector<InteriorWall> interiorWalls;
    std::vector<Opening> openings;
    std::vector<int> floorCourses;     // courses where a floor slab fills the inside
    std::vector<int> gableWalls;       // two opposite outline segments of a rectangle, or none
    int gableCourses = 0;
    float siteMargin = 1.0f;           // how far the trigger area reaches past the footprint
    glm::vec4 roofColor{0.85f, 0.3f, 0.2f, 1.0f};
    glm::vec4 trimColor{0.96f, 0.94f, 0.88f, 1.0f};
    glm::vec4 doorColor{0.55f, 0.33f, 0.18f, 1.0f};
    glm::vec4 glassColor{0.55f, 0.8f, 0.95f, 1.0f};
};

// Outline segment i runs from outline[i] to outline[i + 1]; this says which way and how far.
struct WallSegment {
    bool alongX = false;        // a header wall (constant z) if true, else a stretcher wall
    glm::vec2 start{0.0f};      // outer-face corner it starts at
    glm::vec2 direction{0.0f};  // unit, along the wall
    float length = 0.0f;        // outer-face length
    float centre = 0.0f;        // centre line: z for header walls, x for stretcher walls
    glm::vec2 inward{0.0f};     // unit, towards the inside of the building
};

struct BrickLayout {
    std::vector<glm::vec3> points;     // brick centres in laying order
    std::vector<int> courseOfBrick;    // course index of each point
    std::vector<Box> floors;           // floor slabs (one course thick)
    std::vector<Box> lintels;          // beams over openings that have bricks above
    Box footprint;                     // ground rectangle of the walls, y from 0 to the top
    Box site;                          // footprint grown by siteMargin: the trigger volume
    int topCourse = 0;                 // course of the last brick
    int plannedTopCourse = 0;          // last course the blueprint plans (walls plus gable)
};

// Parses a blueprint; bad or missing values get safe defaults and one log line each.
Blueprint ParseBlueprint(const nlohmann::json& json);
// Reads <folder>/stage<N>.json; a missing or broken file gives a plain box blueprint and a log line.
Blueprint LoadBlueprint(const std::string& folder, int stage);
// The built-in fallback used when a file is missing (a simple rectangle sized for the stage total).
Blueprint FallbackBlueprint(int stage);

std::vector<WallSegment> OutlineSegments(const Blueprint& blueprint);

BrickLayout BuildBrickLayout(const Blueprint& blueprint);
std::vector<glm::vec3> BuildBrickPoints(const Blueprint& blueprint);

// Rectangles (y from 0 to 0) that together cover the outline, walls included: for navigation obstacles
// and the foundation of non-rectangular buildings.
std::vector<Box> FootprintBoxes(const Blueprint& blueprint);

// A wall as one solid piece for the finished model: the same cells the bricks fill, before openings.
struct WallPiece {
    Box box;                    // y spans [bottom, top) courses
    bool alongX = false;
    bool interior = false;
    int wall = 0;               // outline segment or interior wall index (for openings)
    glm::vec2 start{0.0f};      // along-wall origin used by openings
    glm::vec2 direction{0.0f};
    glm::vec2 outward{0.0f};    // outline walls: away from the inside; zero for interior walls
    int bottom = 0;
    int top = 0;
};
std::vector<WallPiece> TidyWalls(const Blueprint& blueprint);

// The axis-aligned box a laid brick at `centre` fills.
Box BrickBox(const glm::vec3& centre);

}  // namespace content
