# Dear ImGui from Debian (1.86): the static library carries the SDL2 platform
# backend and the OpenGL 3 renderer backend; the SDL_Renderer backend ships only
# as source in the package's examples, so it is compiled here.
find_package(SDL2 REQUIRED)
find_package(OpenGL REQUIRED)
find_path(CYC_IMGUI_INCLUDE_DIR imgui.h PATH_SUFFIXES imgui REQUIRED)
find_library(CYC_IMGUI_LIBRARY imgui REQUIRED)
# Debian's ImGui is built against the system stb (font rasteriser, rect packer).
find_library(CYC_STB_LIBRARY stb REQUIRED)
set(CYC_IMGUI_SDLRENDERER_SOURCE
    /usr/share/doc/libimgui-dev/examples/backends/imgui_impl_sdlrenderer.cpp
    CACHE FILEPATH "Dear ImGui's SDL_Renderer backend source (from libimgui-dev)")
if(NOT EXISTS ${CYC_IMGUI_SDLRENDERER_SOURCE})
  message(FATAL_ERROR "Dear ImGui's SDL_Renderer backend source is missing "
    "(${CYC_IMGUI_SDLRENDERER_SOURCE}); install libimgui-dev (scripts/deps.sh) "
    "or set CYC_IMGUI_SDLRENDERER_SOURCE")
endif()
add_library(cyc_imgui STATIC ${CYC_IMGUI_SDLRENDERER_SOURCE})
target_include_directories(cyc_imgui SYSTEM PUBLIC ${CYC_IMGUI_INCLUDE_DIR} ${CYC_IMGUI_INCLUDE_DIR}/backends)
# SDL2 and OpenGL come through the front end's cyc_window_libs, which loads
# them on first use (frontend/window_libs).
target_link_libraries(cyc_imgui PUBLIC ${CYC_IMGUI_LIBRARY} ${CYC_STB_LIBRARY} cyc_window_libs ${CMAKE_DL_LIBS})
target_include_directories(cyc_imgui SYSTEM PUBLIC ${SDL2_INCLUDE_DIRS})
# imgui_internal.h brings every x86 intrinsics header (some 45,000 lines) for
# one inline function, ImRsqrt, that nothing here calls.
target_compile_definitions(cyc_imgui PUBLIC IMGUI_DISABLE_SSE)
# The backend source is third-party code: keep the project's warnings off it.
set_source_files_properties(${CYC_IMGUI_SDLRENDERER_SOURCE} PROPERTIES COMPILE_OPTIONS "-w")
