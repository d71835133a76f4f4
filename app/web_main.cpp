// brickcrew in the browser: the same game and frame step as the desktop window, with the page's canvas,
// touch and sound. The browser owns the loop and calls the step once per animation frame; the data
// folder is on IndexedDB and was read before main ran (web/pre.js); the assets are packed with the page,
// but for the music, which the page fetches when the player first wants it (engine/platform/late_file.h).
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <emscripten/emscripten.h>  // EMSCRIPTEN_KEEPALIVE, the page's clock
#include <fmt/core.h>

#include "app/game_loop.h"
#include "app/options.h"
#include "app/save_notice.h"
#include "content/world/game_world.h"
#include "engine/audio/audio.h"
#include "engine/platform/haptics.h"
#include "engine/core/log.h"
#include "engine/platform/storage.h"
#include "engine/platform/wall_clock.h"
#include "engine/platform/window.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui.h"
#include "game/progression/offline_manager.h"
#include "game/state/game_manager.h"
#include "game/state/save_manager.h"
#include "game/view/scene_view.h"

namespace {

constexpr const char* kAssets = "/assets";
constexpr uint64_t kMostHiddenFrames = 120;
constexpr float kLeastCssPixelsPerCanvasPixel = 0.335f;

// Frame figures kept for the page's own measurements (and the browser tests): the interval between
// animation frames and the game's own work in each (the step and recording its draws; the GPU's share
// runs after the callback returns).
struct FrameFigures {
    static constexpr size_t kKept = 600;
    std::vector<float> intervalMs, workMs, stepMs, drawMs, redrawn;
    uint64_t frames = 0;
    double firstFrameAtMs = -1;  // on the page's clock (performance.now), once the first frame is drawn
    double shownAtMs = -1;       // and once the loading screen went, at the first lit frame
    void Add(float interval, float step, float draw, bool staticRedrawn) {
        for (auto* v : {&intervalMs, &workMs, &stepMs, &drawMs, &redrawn})
            if (v->size() == kKept) v->erase(v->begin());
        intervalMs.push_back(interval);
        workMs.push_back(step + draw);
        stepMs.push_back(step);
        drawMs.push_back(draw);
        redrawn.push_back(staticRedrawn ? 1.0f : 0.0f);
    }
};

struct WebGame {
    engine::Window window;
    engine::Renderer renderer;
    engine::RendererConfig rendererConfig;
    bool pictureLost = false;  // the GL context is gone: nothing is drawn and the game waits
    std::unique_ptr<engine::DeferredAudioDevice> audio;
    std::unique_ptr<engine::Haptics> haptics;  // the phone's buzz (navigator.vibrate)
    std::unique_ptr<engine::WallClock> calendar;
    std::unique_ptr<content::GameWorld> world;
    std::unique_ptr<brick::SceneView> view;
    std::unique_ptr<app::GameLoop> loop;
    engine::PointerState pointer;
    double last = 0;
    bool resumed = false;  // the first frame after the page was hidden runs a normal step, not the gap
    FrameFigures figures;
    std::string answer;  // the text last handed to the page
};

WebGame* game = nullptr;

// The GL context came back empty: the renderer and the scene's view make every GL object again, from
// the scene as it stands (the game itself lost nothing).
void RebuildPicture() {
    WebGame& g = *game;
    g.renderer.DropLostContext();
    g.view->Detach();  // its meshes and pictures are unknown to the renderer now: nothing to delete
    if (!g.renderer.Init(g.rendererConfig)) {
        engine::Log("the picture could not be made again; the game is saved, reload the page to play on");
        return;
    }
    g.view->Attach(g.world->Scene());
    g.pictureLost = false;
}

bool Frame() {
    WebGame& g = *game;
    app::FrameInput in;
    in.events = g.window.Poll(g.pointer);
    // The browser took the GPU: the game is saved at once (the page may never get it back) and waits,
    // drawing nothing, while the page says why; when the context is back the picture is made again.
    if (g.window.ContextLost() && !g.pictureLost) {
        g.pictureLost = true;
        if (brick::GameManager* gm = brick::GameManager::instance) gm->DataSaver();
    }
    if (in.events.contextRestored) RebuildPicture();
    in.visible = !g.pictureLost;
    in.pointer = &g.pointer;
    in.drawable = g.window.DrawableSize();
    in.safeArea = g.window.SafeAreaInsets();
    // A phone held sideways gives the game a short column: the canvas is made smaller there, so that
    // no label is under 9 CSS pixels (the smallest, the 28-pixel reason under a price).
    in.leastCanvasScale = g.window.DpiScale() * kLeastCssPixelsPerCanvasPixel;
    const double now = g.window.Seconds();
    const double wall = now - g.last;
    g.last = now;
    if (in.events.focusGained) g.resumed = true;
    // The leave ran in the browser's own event when the page was hidden (onHidden), stamped with that
    // moment; leaving again now, at the return, would stamp the return and pay no time away.
    in.events.enteredBackground = false;
    // A hidden page gets no frames: the time it was away is not game time.
    in.dt = g.resumed ? 1.0f / 60.0f : float(std::clamp(wall, 0.0, 1.0 / 3.0));
    const app::FrameResult r = g.loop->Step(in);
    if (!r.ran) return !r.quit;
    g.resumed = false;
    g.figures.Add(float(wall * 1000.0), float(r.gameMs), float(r.drawMs), g.renderer.Stats().staticPictureRedrawn);
    if (g.figures.frames++ == 0) {
        g.figures.firstFrameAtMs = emscripten_get_now();
        // The sound output opens after the first frame, as on the desktop; it plays once the player
        // first touches the page.
        g.audio->Open();
    }
    // The loading screen stays until a frame has the scenery's shadows (the first frames, before the
    // yard has stood still long enough to be cached as scenery, draw it dark and shadowless), or for
    // two seconds of frames at most.
    if (g.figures.shownAtMs < 0 && (g.view->Stats().sceneryMeshes > 0 || g.figures.frames >= kMostHiddenFrames)) {
        g.figures.shownAtMs = emscripten_get_now();
        EM_ASM(if (Module['onFirstFrame']) Module['onFirstFrame']();); // the loading screen goes
    }
    return true;
}

// What a purchase or a sale changes in the record: everything but the money, the bricks laid and the
// taps, which the game's own play moves every moment and the autosave keeps.
struct Purchases {
    float workerMoney = 0, workerLevel = 0, mergeMoney = 0, mergeLevel = 0, income = 0, incomeMoney = 0,
          incomeLevel = 0, worker = 0, worker2 = 0, worker25 = 0, worker3 = 0, worker4 = 0;
    int32_t sellIndex = 0;
    bool held = false;  // a sale holds saves back until it is booked
    static Purchases Of(const brick::GameData& d) {
        return {d.workerMoney, d.workerLevel, d.mergeMoney, d.mergeLevel, d.income,   d.incomeMoney, d.incomeLevel,
                d.worker,      d.worker2,     d.worker25,   d.worker3,   d.worker4, d.sellIndex,   brick::SaveManager::SavesHeld()};
    }
    bool operator==(const Purchases&) const = default;
};

// A page can be closed or killed at any moment, with no event at all: what the player bought or sold is
// saved in the frame it happened (or in the frame its sale was booked), not at the next autosave.
void SaveAfterPurchases(uint64_t) {
    brick::GameManager* gm = brick::GameManager::instance;
    if (!gm || !gm->data) return;
    static std::optional<Purchases> last;
    const Purchases now = Purchases::Of(*gm->data);
    if (last && !(now == *last)) gm->DataSaver();
    last = now;
}

// The record as a save would write it now (with the income of payouts still on their way).
std::string SaveText() {
    const brick::GameManager* gm = brick::GameManager::instance;
    return brick::SaveManager::Serialize(gm ? gm->SavedData() : game->world->Data());
}

}  // namespace

// What the page and its tests read: the labels the player sees, the frame figures, the save and whether
// the music sounds.
extern "C" EMSCRIPTEN_KEEPALIVE const char* brick_web_state() {
    if (!game) return "{}";
    WebGame& g = *game;
    auto labelText = [&](engine::GameObject* o) -> std::string {
        auto* t = o ? o->GetComponent<engine::Text>() : nullptr;
        return t ? t->text : std::string();
    };
    engine::GameObject* hirePrice = nullptr;
    if (engine::GameObject* hire = g.world->Ui().hireButton.Get())
        for (int i = 0; i < hire->ChildCount(); ++i)
            if (hire->Child(i)->Name() == "Price") hirePrice = hire->Child(i);
    const FrameFigures& f = g.figures;
    const engine::GameObject* cam = g.world->Scene().FindWithTag("MainCamera");
    const glm::vec3 camera = cam ? cam->Position() : glm::vec3(0.0f);
    // The background loop sounding (asked for, and its source playing).
    const engine::AudioClip* loop = g.audio->Loop();
    const bool musicPlaying = loop && g.audio->IsPlaying(*loop);
    auto list = [](const std::vector<float>& v) {
        std::string out = "[";
        for (size_t i = 0; i < v.size(); ++i) out += fmt::format("{}{:.3f}", i ? "," : "", v[i]);
        return out + "]";
    };
    g.answer = fmt::format(
        "{{\"frames\":{},\"time\":{:.3f},\"money\":\"{}\",\"hirePrice\":\"{}\",\"firstFrameAtMs\":{:.1f},\"shownAtMs\":{:.1f},"
        "\"drawCalls\":{},\"triangles\":{},\"drawable\":[{},{}],\"pushPending\":{},\"save\":{},\"intervalMs\":{},\"workMs\":{},\"stepMs\":{},"
        "\"drawMs\":{},\"redrawn\":{},\"awayCard\":{},\"awayBricks\":{},\"camera\":[{:.4f},{:.4f},{:.4f}],\"notice\":\"{}\","
        "\"musicPlaying\":{}}}",
        f.frames, g.world->Scene().Time(), labelText(g.world->Scene().Find("TotalMoney")), labelText(hirePrice),
        f.firstFrameAtMs, f.shownAtMs, g.renderer.Stats().drawCalls, g.renderer.Stats().triangles, g.window.DrawableSize().x, g.window.DrawableSize().y,
        engine::DataFolderPushPending() ? "true" : "false", SaveText(),
        list(f.intervalMs), list(f.workMs), list(f.stepMs), list(f.drawMs), list(f.redrawn),
        g.world->Offline().CardOpen() ? "true" : "false",
        g.world->Offline().LastPayout() ? g.world->Offline().LastPayout()->bricks : 0, camera.x, camera.y, camera.z,
        app::SaveNoticeText(g.world->Scene().Time()), musicPlaying ? "true" : "false");
    return g.answer.c_str();
}

int main() {
    // 1. The window: the page's canvas with WebGL 2.
    game = new WebGame;
    WebGame& g = *game;
    engine::WindowConfig wc;
    engine::RendererConfig rc;
    rc.fontPath = std::string(kAssets) + "/fonts/Comfortaa-Bold.ttf";
    // The 3D scene at about one pixel per CSS pixel (half the drawable on a phone at ratio 2), the
    // interface and text at the screen's full resolution: a phone's browser may draw in software
    // (SwiftShader), which pays for every pixel, and the flat-coloured scene loses little.
    rc.sceneScale = std::clamp(1.0f / std::max(g.window.DpiScale(), 1.0f), 0.35f, 0.7f);
    rc.copyPictureByDraw = true;
    rc.boxesPerChunk = 256;
    wc.depthBuffer = rc.EffectiveSceneScale() >= 1.0f;
    g.rendererConfig = rc;
    if (!g.window.Open(wc) || !g.renderer.Init(rc)) {
        engine::Log("this browser has no WebGL 2; the game cannot start");
        return 1;
    }
    // 2. The data folder (on IndexedDB) keeps every save at once; sound opens after the first frame.
    engine::PushDataFolderWrites();
    app::Options o;
    content::WorldOptions wo;
    wo.assetDir = kAssets;
    wo.dataDir = engine::Window::PrefPath("BrickCrew", "BrickCrew");
    wo.dataDir.pop_back();  // the trailing separator
    g.audio = std::make_unique<engine::DeferredAudioDevice>(&engine::AudioDevice::CreateOpenAl);
    wo.audio = g.audio.get();
    g.haptics = engine::Haptics::CreatePlatform();
    wo.haptics = g.haptics.get();
    // The crew works on while the page is hidden or closed: the calendar clock pays that time, with the
    // "While you were away" card.
    g.calendar = engine::CreateSystemWallClock();
    wo.clock = g.calendar.get();
    wo.showAwayCard = true;
    // 3. The game, its view and the frame step, driven by the browser.
    g.world = std::make_unique<content::GameWorld>(wo);
    g.view = std::make_unique<brick::SceneView>(g.renderer);
    g.view->Attach(g.world->Scene());
    app::LoopConfig lc;
    lc.view = g.view.get();
    lc.renderer = &g.renderer;
    lc.audio = g.audio.get();
    lc.dataDir = wo.dataDir;
    lc.backLeaves = false;  // a page is left by the browser, not by a key
    lc.clock = [] { return game->window.Seconds(); };
    g.loop = std::make_unique<app::GameLoop>(*g.world, o, std::move(lc));
    g.loop->afterFrame = SaveAfterPurchases;
    // A hidden page gets no more frames: it saves in the browser's own event.
    g.window.onHidden = [] { game->loop->Leave(); };
    g.last = g.window.Seconds();
    engine::Window::RunAnimationFrames(Frame);
    return 0;
}
