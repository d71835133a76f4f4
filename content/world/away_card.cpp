#include "content/world/away_card.h"

#include "content/art/models.h"
#include "content/art/pictures.h"

namespace content {

namespace {

void RegisterPicture(engine::Scene& scene, const std::string& name, const Image& img) {
    auto p = std::make_shared<engine::Picture>();
    p->width = img.width;
    p->height = img.height;
    p->rgba = img.rgba;
    scene.GetResources().Register<engine::Picture>(name, p);
}

engine::GameObject& Element(engine::Scene& scene, const std::string& name, engine::GameObject& parent, glm::vec2 at,
                            glm::vec2 size) {
    engine::GameObject& o = scene.CreateObject(name, &parent);
    o.SetLocalPosition({at.x, at.y, 0.0f});
    o.AddComponent<engine::UiRect>().size = size;
    return o;
}

engine::Image& Panel(engine::GameObject& o, glm::vec4 color, float radius, const std::string& picture = "") {
    auto& i = o.AddComponent<engine::Image>();
    i.color = color;
    i.cornerRadius = radius;
    i.picture = picture;
    return i;
}

engine::Text& Label(engine::GameObject& o, const std::string& text, float size, glm::vec4 color, glm::vec4 outline,
                    engine::Text::Align align = engine::Text::Align::Center) {
    auto& t = o.AddComponent<engine::Text>();
    t.text = text;
    t.fontSize = size;
    t.color = color;
    t.outline = outline;
    t.align = align;
    return t;
}

}  // namespace

AwayCard BuildAwayCard(engine::Scene& scene, engine::GameObject& canvas, const std::string& assetDir, bool drawn) {
    if (drawn) {
        const ArtConfig art = LoadArtConfig(assetDir + "/blueprints");
        RegisterPicture(scene, "icon_brick", BrickIcon(art));
        RegisterPicture(scene, "icon_clock", ClockIcon(art));  // the coin is the money label's
    }

    AwayCard c;
    // The dim covers any phone's canvas; as the topmost ray cast target it takes every press that misses
    // the card's own button.
    engine::GameObject& root = Element(scene, "AwayCard", canvas, {0, 0}, {4000, 6000});
    {
        auto* r = root.GetComponent<engine::UiRect>();
        r->anchored = true;
        r->anchor = {0.5f, 0.5f};
        r->raycastTarget = true;
    }
    Panel(root, {0.05f, 0.06f, 0.12f, 0.55f}, 0);
    c.root = &root;

    const glm::vec4 ink{0.22f, 0.2f, 0.28f, 1.0f}, paper{1.0f, 0.98f, 0.94f, 1.0f}, clear{0, 0, 0, 0};
    // Between the top group (the money label it counts into) and a sell button that may be showing:
    // the canvas's middle is 640 up, the sell button's top 510 up, the top group's foot 1034 up.
    engine::GameObject& card = Element(scene, "Card", root, {0, 128}, {600, 480});
    Panel(card, paper, 44);
    c.card = &card;
    // The title on an orange ribbon across the top.
    engine::GameObject& ribbon = Element(scene, "Title", card, {0, 190}, {560, 92});
    Panel(ribbon, {0.98f, 0.62f, 0.12f, 1.0f}, 46);
    Label(Element(scene, "Text", ribbon, {0, 0}, {520, 72}), "While you were away", 48, {1, 1, 1, 1},
          {0.55f, 0.32f, 0.05f, 1.0f});
    // Three rows: the time, the bricks, the money, each after its picture.
    struct Row {
        const char* name;
        const char* picture;
        float y;
        float size;
        glm::vec4 color, outline;
        engine::Ref<engine::Text>* label;
    };
    const Row rows[] = {
        {"Time", "icon_clock", 100, 36, ink, clear, &c.time},
        {"Bricks", "icon_brick", 22, 44, ink, clear, &c.bricks},
        {"Money", "icon_coin", -60, 60, {1.0f, 0.84f, 0.25f, 1.0f}, {0.45f, 0.27f, 0.04f, 1.0f}, &c.money},
    };
    for (const Row& row : rows) {
        Panel(Element(scene, std::string(row.name) + "Icon", card, {-210, row.y}, {72, 72}), {1, 1, 1, 1}, 0,
              row.picture);
        *row.label = &Label(Element(scene, row.name, card, {50, row.y}, {420, 72}), "", row.size, row.color,
                            row.outline, engine::Text::Align::Left);
    }
    c.note = &Label(Element(scene, "Note", card, {0, -122}, {540, 34}), "", 26, {0.45f, 0.43f, 0.5f, 1.0f}, clear);
    // Collect: a big green button along the bottom edge.
    engine::GameObject& collect = Element(scene, "Collect", card, {0, -190}, {300, 88});
    collect.GetComponent<engine::UiRect>()->raycastTarget = true;
    Panel(collect, {0.25f, 0.74f, 0.33f, 1.0f}, 42);
    collect.AddComponent<engine::Button>();
    Label(Element(scene, "Label", collect, {0, 0}, {260, 70}), "COLLECT", 48, {1, 1, 1, 1}, {0.1f, 0.1f, 0.15f, 1.0f});
    c.collect = &collect;
    root.SetActive(false);
    return c;
}

}  // namespace content
