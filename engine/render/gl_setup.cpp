// The GL back end's set-up: programs, buffers and vertex layouts, and the GPU side of meshes, box
// batch chunks, images and the frame's instances.
#include <algorithm>
#include <cstddef>

#include "engine/core/log.h"
#include "engine/render/box_batch.h"
#include "engine/render/gl_backend_internal.h"
#include "engine/render/shaders.h"

namespace engine {
namespace {

GLuint CompileStage(GLenum stage, const std::string& source, const char* name) {
    const GLuint s = glCreateShader(stage);
    const char* src = source.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof(log), nullptr, log);
        Log("[render] shader {} does not compile: {}", name, log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// The unit cube [0,1]^3 as 8 corners and 12 triangles: every mover's ground shadow is this cube fitted
// to its bounding box, so all of them go in one instanced draw (a software GPU pays for each draw far
// more than for the few triangles of a box). Laid out like a mesh's VAO (instance matrix in attributes
// 3..7); only positions, which is all the shadow shader reads.
void MakeUnitCube(GLuint& vao, GLuint& vbo, GLuint& ebo) {
    glm::vec3 corners[8];
    for (int i = 0; i < 8; ++i) corners[i] = {float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)};
    // Faces as corner cycles: -x, +x, -y, +y, -z, +z, each turned counter-clockwise seen from outside
    // (the shadow pass culls by it).
    const uint16_t faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    uint16_t indices[kUnitCubeIndexCount];
    for (int f = 0; f < 6; ++f) {
        const uint16_t* q = faces[f];
        glm::vec3 outward(0.0f);
        outward[f / 2] = f % 2 ? 1.0f : -1.0f;
        const bool ccw = glm::dot(glm::cross(corners[q[1]] - corners[q[0]], corners[q[2]] - corners[q[0]]), outward) > 0.0f;
        const uint16_t tri[6] = {q[0], ccw ? q[1] : q[2], ccw ? q[2] : q[1], q[0], ccw ? q[2] : q[3], ccw ? q[3] : q[2]};
        std::copy(tri, tri + 6, indices + f * 6);
    }
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ebo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(glm::vec3), nullptr);
    for (GLuint a = 3; a <= 7; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
}

void DeleteMeshGpu(MeshGpu& m) {
    glDeleteVertexArrays(1, &m.vao);
    const GLuint buffers[] = {m.vbo, m.ebo};
    glDeleteBuffers(2, buffers);
}

void DeleteChunks(std::vector<ChunkGpu>& chunks) {
    for (ChunkGpu& g : chunks) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ebo);
    }
    chunks.clear();
}

}  // namespace

bool GlBackend::Link(Program& p, const char* vs, const char* fs, bool lit, const char* name, const std::string& defines) {
    const std::string prelude = std::string(gles_ ? shaders::kEsPrelude : shaders::kDesktopPrelude) + defines;
    const std::string vsSource = prelude + (lit ? shaders::kLightingVertex : "") + vs;
    const std::string fsSource = prelude + (lit ? shaders::kLightingFragment : "") + fs;
    const GLuint v = CompileStage(GL_VERTEX_SHADER, vsSource, name);
    const GLuint f = CompileStage(GL_FRAGMENT_SHADER, fsSource, name);
    if (!v || !f) return false;
    p.id = glCreateProgram();
    glAttachShader(p.id, v);
    glAttachShader(p.id, f);
    glLinkProgram(p.id);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p.id, sizeof(log), nullptr, log);
        Log("[render] program {} does not link: {}", name, log);
        return false;
    }
    return true;
}

bool GlBackend::Init() {
#ifdef __EMSCRIPTEN__
    gles_ = true;
#else
    gles_ = !epoxy_is_desktop_gl();
#endif
    using namespace shaders;
    if (!Link(meshProg_, kMeshVertex, kMeshFragment, true, "mesh") ||
        !Link(batchProg_, kBatchVertex, kBatchFragment, true, "batch") ||
        !Link(depthProg_, kDepthVertex, kDepthFragment, false, "depth") ||
        !Link(planarProg_, kPlanarShadowVertex, kPlanarShadowFragment, false, "planar shadow") ||
        !Link(skyProg_, kSkyVertex, kSkyFragment, false, "sky") ||
        !Link(particleProg_, kParticleVertex, kParticleFragment, false, "particle") ||
        !Link(stretchProg_, kStretchVertex, kStretchFragment, false, "scene stretch") ||
        !Link(copyProg_, kStretchVertex, kCopyFragment, false, "picture copy") ||
        !Link(uiProgs_[0], kUiVertex, kUiFragment, false, "ui rectangle", "#define UI_MODE 0\n") ||
        !Link(uiProgs_[1], kUiVertex, kUiFragment, false, "ui text", "#define UI_MODE 1\n") ||
        !Link(uiProgs_[2], kUiVertex, kUiFragment, false, "ui image", "#define UI_MODE 2\n") ||
        !Link(uiProgs_[3], kUiVertex, kUiFragment, false, "ui flat", "#define UI_MODE 3\n")) {
        return false;
    }

    glGenBuffers(1, &instanceVbo_);
    glGenVertexArrays(1, &emptyVao_);
    MakeUnitCube(cubeVao_, cubeVbo_, cubeEbo_);

    glGenVertexArrays(1, &particleVao_);
    glGenBuffers(1, &particleVbo_);
    glBindVertexArray(particleVao_);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
    const GLsizei ps = sizeof(ParticleInstance);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, ps, reinterpret_cast<const void*>(offsetof(ParticleInstance, positionSize)));
    glVertexAttribDivisor(0, 1);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, ps, reinterpret_cast<const void*>(offsetof(ParticleInstance, color)));
    glVertexAttribDivisor(1, 1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, ps, reinterpret_cast<const void*>(offsetof(ParticleInstance, shapeRotation)));
    glVertexAttribDivisor(2, 1);

    glGenVertexArrays(1, &uiVao_);
    glGenBuffers(1, &uiVbo_);
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    const GLsizei us = sizeof(UiVertex);
    const size_t uiOffsets[6] = {offsetof(UiVertex, position), offsetof(UiVertex, uv),     offsetof(UiVertex, color),
                                 offsetof(UiVertex, color2),   offsetof(UiVertex, params), offsetof(UiVertex, params2)};
    const GLint uiSizes[6] = {2, 2, 4, 4, 4, 4};
    for (GLuint i = 0; i < 6; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, uiSizes[i], GL_FLOAT, GL_FALSE, us, reinterpret_cast<const void*>(uiOffsets[i]));
    }
    glBindVertexArray(0);

    MakeShadowMap(config_.shadowMapSize, staticShadowTex_, staticShadowFbo_);

    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &whiteTexture_);
    glBindTexture(GL_TEXTURE_2D, whiteTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return true;
}

void GlBackend::UploadFont(const Font& font) {
    glGenTextures(1, &fontTexture_);
    glBindTexture(GL_TEXTURE_2D, fontTexture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, font.AtlasWidth(), font.AtlasHeight(), 0, GL_RED, GL_UNSIGNED_BYTE,
                 font.AtlasPixels().data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    SetLinearClamp();
}

void GlBackend::Shutdown() {
    for (MeshGpu& m : meshes_) DeleteMeshGpu(m);
    for (BatchGpu& b : batches_) {
        DeleteChunks(b.chunks);
        DeleteChunks(b.recentChunks);
    }
    for (GLuint& texture : images_) glDeleteTextures(1, &texture);
    for (Program* p : {&meshProg_, &batchProg_, &depthProg_, &planarProg_, &skyProg_, &particleProg_, &stretchProg_,
                       &copyProg_, &uiProgs_[0], &uiProgs_[1], &uiProgs_[2], &uiProgs_[3]})
        glDeleteProgram(p->id);
    const GLuint buffers[] = {instanceVbo_, particleVbo_, uiVbo_, cubeVbo_, cubeEbo_};
    glDeleteBuffers(5, buffers);
    const GLuint vaos[] = {particleVao_, uiVao_, emptyVao_, cubeVao_};
    glDeleteVertexArrays(4, vaos);
    const GLuint textures[] = {staticShadowTex_, fontTexture_, whiteTexture_};
    glDeleteTextures(3, textures);
    glDeleteFramebuffers(1, &staticShadowFbo_);
    DeleteSceneTarget();
}

void GlBackend::CreateMesh(const MeshData& mesh) {
    MeshGpu m;
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ebo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.vertices.size() * sizeof(MeshVertex)), mesh.vertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.indices.size() * sizeof(uint32_t)), mesh.indices.data(),
                 GL_STATIC_DRAW);
    const GLsizei vs = sizeof(MeshVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, vs, reinterpret_cast<const void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, vs, reinterpret_cast<const void*>(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, vs, reinterpret_cast<const void*>(offsetof(MeshVertex, color)));
    for (GLuint a = 3; a <= 7; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
    m.indexCount = GLsizei(mesh.indices.size());
    meshes_.push_back(m);
}

void GlBackend::DestroyMesh(size_t mesh) {
    DeleteMeshGpu(meshes_[mesh]);
    meshes_[mesh] = MeshGpu{};
}

void GlBackend::AddBatch() { batches_.emplace_back(); }

void GlBackend::ClearBatch(size_t batch) {
    for (ChunkGpu& g : batches_[batch].chunks) g.indexCount = 0;
}

void GlBackend::DestroyBatch(size_t batch) {
    DeleteChunks(batches_[batch].chunks);
    DeleteChunks(batches_[batch].recentChunks);
    batches_[batch] = BatchGpu{};
}

// One chunk's vertices and indices into its buffers (made the first time).
void GlBackend::UploadChunk(ChunkGpu& g, const BoxChunkMesh& m) {
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ebo);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(BoxVertex),
                              reinterpret_cast<const void*>(offsetof(BoxVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(BoxVertex),
                              reinterpret_cast<const void*>(offsetof(BoxVertex, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(BoxVertex),
                              reinterpret_cast<const void*>(offsetof(BoxVertex, local)));
    }
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.vertices.size() * sizeof(BoxVertex)), m.vertices.data(),
                 GL_STATIC_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.indices.size() * sizeof(uint16_t)),
                 m.indices.data(), GL_STATIC_DRAW);
    g.indexCount = GLsizei(m.indices.size());
    g.boundsMin = m.boundsMin;
    g.boundsMax = m.boundsMax;
}

void GlBackend::UploadBatchChunk(size_t batch, int chunk, const BoxChunkMesh& mesh) {
    std::vector<ChunkGpu>& chunks = batches_[batch].chunks;
    if (size_t(chunk) >= chunks.size()) chunks.resize(size_t(chunk) + 1);
    UploadChunk(chunks[size_t(chunk)], mesh);
}

// Every chunk of the recent boxes' batch; chunks left over from a larger one are drawn empty.
void GlBackend::UploadRecentChunks(size_t batch, const BoxBatchGeometry& recent) {
    std::vector<ChunkGpu>& chunks = batches_[batch].recentChunks;
    if (chunks.size() < size_t(recent.ChunkCount())) chunks.resize(size_t(recent.ChunkCount()));
    for (size_t c = 0; c < chunks.size(); ++c) {
        if (c < size_t(recent.ChunkCount()))
            UploadChunk(chunks[c], recent.Chunk(int(c)));
        else
            chunks[c].indexCount = 0;
    }
    glBindVertexArray(0);
}

void GlBackend::EndUploads() { glBindVertexArray(0); }

void GlBackend::CreateImage() {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    images_.push_back(texture);
}

void GlBackend::UpdateImage(size_t image, int width, int height, const uint8_t* rgba) {
    glBindTexture(GL_TEXTURE_2D, images_[image]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    SetLinearClamp();
}

void GlBackend::DestroyImage(size_t image) {
    glDeleteTextures(1, &images_[image]);
    images_[image] = 0;
}

void GlBackend::UploadInstances() {
    const std::vector<Instance>& all = frame_.instances;
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(all.size() * sizeof(Instance)), all.empty() ? nullptr : all.data(),
                 GL_STREAM_DRAW);
}

}  // namespace engine
