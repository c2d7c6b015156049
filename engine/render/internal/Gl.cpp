/*
 * Looks up the OpenGL entry points at run time through SDL and builds shader programs with them.
 * The function pointers start out null, so Load has to succeed before BuildProgram is called. Load
 * also records whether the context is OpenGL ES, which decides the header Compile puts before each
 * shader body. A generation number changes with the context state, so a holder of GL objects can
 * compare it with the one it saw earlier.
 */
#include "engine/render/internal/Gl.h"

#include <SDL2/SDL.h>

#include <string>

#include "engine/core/Log.h"

namespace hf::gl {

#define HF_GL_DEFINE(type, name) type name = nullptr;
HF_GL_FUNCTIONS(HF_GL_DEFINE)
#undef HF_GL_DEFINE

namespace {
std::uint64_t g_generation = 1;
bool g_current = false;
bool g_gles = false;
}  // namespace

bool Load(const char** missing) {
// Stops at the first name that cannot be found and reports it; pointers found before it stay set.
#define HF_GL_LOAD(type, name)                                                         \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));                  \
    if (!name) {                                                                       \
        if (missing) *missing = "gl" #name;                                            \
        return false;                                                                  \
    }
    HF_GL_FUNCTIONS(HF_GL_LOAD)
#undef HF_GL_LOAD
    int profile = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
    g_gles = profile == SDL_GL_CONTEXT_PROFILE_ES;
    return true;
}

std::uint64_t generation() { return g_generation; }
bool contextCurrent() { return g_current; }
void SetContextCurrent(bool current) {
    // Both losing and gaining the context count: from 1, going current and then not current gives
    // 3. Repeating the same state changes nothing.
    if (current != g_current) ++g_generation;
    g_current = current;
}
bool isGles() { return g_gles; }

namespace {
GLuint Compile(const char* name, GLenum kind, const char* body) {
    // The version line has to come first in the source. ES fragment shaders have no default float
    // precision, so it is declared here for every body.
    std::string src = g_gles ? "#version 300 es\nprecision highp float;\nprecision mediump sampler2D;\n"
                             : "#version 330 core\n";
    src += body;
    GLuint s = CreateShader(kind);
    const char* p = src.c_str();
    ShaderSource(s, 1, &p, nullptr);
    CompileShader(s);
    GLint ok = 0;
    GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        GetShaderInfoLog(s, sizeof log - 1, nullptr, log);
        Log::Error(std::string("Shader '") + name + "' (" + (kind == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                   ") failed to compile: " + log);
        DeleteShader(s);
        return 0;
    }
    return s;
}
}  // namespace

GLuint BuildProgram(const char* name, const char* vertexBody, const char* fragmentBody) {
    GLuint vs = Compile(name, GL_VERTEX_SHADER, vertexBody);
    GLuint fs = Compile(name, GL_FRAGMENT_SHADER, fragmentBody);
    if (!vs || !fs) {
        // One stage may have compiled although the other failed, and it has to be released.
        if (vs) DeleteShader(vs);
        if (fs) DeleteShader(fs);
        return 0;
    }
    GLuint p = CreateProgram();
    AttachShader(p, vs);
    AttachShader(p, fs);
    LinkProgram(p);
    // GL keeps an attached shader alive until its program is deleted, so both handles can be given
    // up whether or not the link worked.
    DeleteShader(vs);
    DeleteShader(fs);
    GLint ok = 0;
    GetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        GetProgramInfoLog(p, sizeof log - 1, nullptr, log);
        Log::Error(std::string("Shader '") + name + "' failed to link: " + log);
        DeleteProgram(p);
        return 0;
    }
    return p;
}

}  // namespace hf::gl
