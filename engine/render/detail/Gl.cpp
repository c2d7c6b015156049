/*
 * Turns the header's function list into real pointers and fills them lazily. contextCurrent() is
 * the gate: when the window's context generation differs from the one last loaded, it makes the
 * context current, looks up every entry point and caches the outcome. BuildProgram() calls through
 * those pointers and Compile() reads the GLES flag set by the same step, so both need a
 * contextCurrent() that has returned true for the present context.
 */
#include "engine/render/detail/Gl.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/window/Window.h"

namespace hf::detail::gl {

// Each pointer starts null, so a GL call made before the first successful load jumps through a
// null pointer.
#define HF_GL_DEFINE(type, name) type name = nullptr;
HF_GL_FUNCTIONS(HF_GL_DEFINE)
#undef HF_GL_DEFINE

namespace {
std::uint64_t g_loaded = 0;  // context generation the entry points were loaded for
// Result of the last load, kept so that a driver with a missing function is neither queried nor
// logged again until the generation changes.
bool g_ok = false;
bool g_gles = false;

// Stops at the first name the driver lacks. Pointers before it are already set and those after it
// keep their earlier value, so the table is usable only when this returns true. The reported name
// is a string literal such as "glClear" and stays valid after the return.
bool Load(const char** missing) {
#define HF_GL_LOAD(type, name)                                                         \
    name = reinterpret_cast<type>(Window::GetProcAddress("gl" #name));                 \
    if (!name) {                                                                       \
        if (missing) *missing = "gl" #name;                                            \
        return false;                                                                  \
    }
    HF_GL_FUNCTIONS(HF_GL_LOAD)
#undef HF_GL_LOAD
    return true;
}
}  // namespace

std::uint64_t generation() { return Window::contextGeneration(); }

bool contextCurrent() {
    // Must come first: the code below dereferences Window::current().
    if (!Window::contextLive()) return false;
    if (g_loaded != Window::contextGeneration()) {
        // Recorded before loading, so a failed attempt also counts as done for this generation.
        g_loaded = Window::contextGeneration();
        // Entry points can depend on the context, so it is made current before the lookups. Later
        // calls with the same generation skip this and do not bind the context again.
        Window::current()->MakeCurrent();
        const char* missing = nullptr;
        g_ok = Load(&missing);
        g_gles = Window::current()->isGles();
        if (!g_ok) Log::Error(std::string("Render: the OpenGL driver lacks ") + (missing ? missing : "an entry point"));
    }
    return g_ok;
}

bool isGles() { return g_gles; }

namespace {
// Bodies must not carry their own #version line, because GLSL wants it first and it is prepended
// here. The ES header also sets a default float precision, which ES fragment shaders do not have
// on their own.
GLuint Compile(const char* name, GLenum kind, const char* body) {
    std::string src = g_gles ? "#version 300 es\nprecision highp float;\nprecision mediump sampler2D;\n"
                             : "#version 330 core\n";
    src += body;
    GLuint s = CreateShader(kind);
    const char* p = src.c_str();
    // The null length array makes GL read up to the terminating zero. GL copies the text during
    // the call, so src may die afterwards.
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
    // Both stages are compiled before this check, so one run logs the errors of both. The stage
    // that did compile is deleted here so it does not leak.
    if (!vs || !fs) {
        if (vs) DeleteShader(vs);
        if (fs) DeleteShader(fs);
        return 0;
    }
    GLuint p = CreateProgram();
    AttachShader(p, vs);
    AttachShader(p, fs);
    LinkProgram(p);
    // Deleting an attached shader only marks it; GL frees it when the program itself is deleted.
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

}  // namespace hf::detail::gl
