# Precompiled headers for the targets whose sources spend most of their compile time reading the
# same large headers (GoogleTest and the standard library in the tests, wxWidgets in the launcher).
# A compiler launcher such as ccache does not cache objects built with them, so they are off by
# default where one is set.
if(CMAKE_CXX_COMPILER_LAUNCHER)
  set(xpsdrv_pch_default OFF)
else()
  set(xpsdrv_pch_default ON)
endif()
option(XPSDRV_PCH "Precompiled headers for the tests and the launcher" ${xpsdrv_pch_default})

# The standard headers that the libraries and the tests use most.
set(XPSDRV_PCH_STANDARD <algorithm> <atomic> <cstdint> <cstring> <filesystem> <functional> <map> <memory> <mutex> <set> <string>
  <string_view> <vector>)

function(xpsdrv_precompile target)
  if(XPSDRV_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()
