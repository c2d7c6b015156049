/*
 * Names every OpenGL function the renderer may call in one list and expands that list into a typed
 * pointer per function, which callers reach through the short alias gl::. A call such as
 * gl::Clear(mask) therefore goes through a variable, not a linked library symbol, and works only
 * after contextCurrent() has returned true. Code that keeps GPU objects stores generation() beside
 * them and compares it later to learn whether the objects still exist. BuildProgram() sits on top
 * of the same pointers and has the same precondition.
 */
#pragma once
// OpenGL entry points, loaded from the window's context the first time it is used. Private to
// the render module: only what OpenGL ES 3.0 also has is listed here, so the same renderer can move to
// mobile unchanged. Loading ourselves (instead of GLEW) works for both GLX and EGL contexts,
// which matters on headless machines where SDL falls back to its EGL offscreen driver.
#include <GL/glcorearb.h>

#include <cstdint>

// The list takes a macro X and applies it to each row, so one row feeds the declaration, the
// definition and the loader. For X(PFNGLCLEARPROC, Clear) these are "extern PFNGLCLEARPROC
// Clear;", "PFNGLCLEARPROC Clear = nullptr;" and a lookup of "glClear", the prefix being pasted on
// by the loader. The second argument must thus be the exact GL name without "gl". Every row is
// mandatory: if a driver lacks one function, contextCurrent() returns false and nothing can be
// drawn. Each row but the last needs its trailing backslash, or the macro ends early.
#define HF_GL_FUNCTIONS(X)                                                                     \
    X(PFNGLCLEARPROC, Clear)                                                                   \
    X(PFNGLCLEARCOLORPROC, ClearColor)                                                         \
    X(PFNGLCLEARDEPTHFPROC, ClearDepthf)                                                       \
    X(PFNGLVIEWPORTPROC, Viewport)                                                             \
    X(PFNGLSCISSORPROC, Scissor)                                                               \
    X(PFNGLENABLEPROC, Enable)                                                                 \
    X(PFNGLDISABLEPROC, Disable)                                                               \
    X(PFNGLBLENDFUNCPROC, BlendFunc)                                                           \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                                           \
    X(PFNGLDEPTHFUNCPROC, DepthFunc)                                                           \
    X(PFNGLDEPTHMASKPROC, DepthMask)                                                           \
    X(PFNGLCOLORMASKPROC, ColorMask)                                                           \
    X(PFNGLCULLFACEPROC, CullFace)                                                             \
    X(PFNGLFRONTFACEPROC, FrontFace)                                                           \
    X(PFNGLGETERRORPROC, GetError)                                                             \
    X(PFNGLGETSTRINGPROC, GetString)                                                           \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                                                       \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                                                       \
    X(PFNGLREADPIXELSPROC, ReadPixels)                                                         \
    X(PFNGLREADBUFFERPROC, ReadBuffer)                                                         \
    X(PFNGLFINISHPROC, Finish)                                                                 \
    X(PFNGLFLUSHPROC, Flush)                                                                   \
    X(PFNGLGENTEXTURESPROC, GenTextures)                                                       \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                                 \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                                                       \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                         \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                                   \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                                   \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                                   \
    X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap)                                                 \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                                         \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                                   \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                                         \
    X(PFNGLBUFFERDATAPROC, BufferData)                                                         \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                                   \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                               \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                         \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                               \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                       \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                               \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)                             \
    X(PFNGLVERTEXATTRIBDIVISORPROC, VertexAttribDivisor)                                       \
    X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f)                                                 \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                                                         \
    X(PFNGLDRAWELEMENTSPROC, DrawElements)                                                     \
    X(PFNGLDRAWELEMENTSINSTANCEDPROC, DrawElementsInstanced)                                   \
    X(PFNGLCREATESHADERPROC, CreateShader)                                                     \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                     \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                                   \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                       \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                             \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                                     \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                                   \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                                     \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                       \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                     \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                           \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                                   \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                                         \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                                         \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                         \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                                           \
    X(PFNGLUNIFORM1FPROC, Uniform1f)                                                           \
    X(PFNGLUNIFORM2FPROC, Uniform2f)                                                           \
    X(PFNGLUNIFORM3FPROC, Uniform3f)                                                           \
    X(PFNGLUNIFORM4FPROC, Uniform4f)                                                           \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                                             \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                               \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                         \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                               \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                               \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                                 \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                                             \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                                       \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                                             \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                                       \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                                               \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, RenderbufferStorageMultisample)                 \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                     \
    X(PFNGLDRAWBUFFERSPROC, DrawBuffers)                                                       \
    X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)

namespace hf::detail::gl {

// Declares without defining, so all units that include the header share one set of pointers, and a
// single load in Gl.cpp serves them all. Without extern, each including unit would define its own
// copies and the link would fail on duplicates. The semicolon belongs to the macro because the
// rows of the list have none.
#define HF_GL_DECLARE(type, name) extern type name;
// The names land directly in hf::detail::gl, next to generation(), contextCurrent(), isGles() and
// BuildProgram(), so a new row must not reuse one of those. The helper macro is undefined right
// after this expansion to keep it out of the including code.
HF_GL_FUNCTIONS(HF_GL_DECLARE)
#undef HF_GL_DECLARE

// Bumped whenever a context is created or destroyed: GPU objects made under an older
// generation are gone with their context and must be re-created, never deleted.
std::uint64_t generation();
// A window's context is there and its entry points are loaded (loading them on first use of a
// new context; a driver that lacks one is logged once and reads as no context).
bool contextCurrent();
// Whether the context last loaded is OpenGL ES rather than desktop OpenGL. The value is a cached
// flag refreshed by contextCurrent() when it meets a new generation, so it reads false before the
// first such call and keeps its last value after a window closes. Call contextCurrent() first when
// the answer matters. BuildProgram() uses the same flag to choose between the "#version 300 es"
// and "#version 330 core" headers.
bool isGles();

// Compiles and links a program; logs the compiler's message and returns 0 on failure.
GLuint BuildProgram(const char* name, const char* vertexBody, const char* fragmentBody);

}  // namespace hf::detail::gl

namespace hf {
// The render module spells its GL calls gl::X.
namespace gl = detail::gl;
}  // namespace hf
