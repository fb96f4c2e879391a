# The configure options of the two build trees, shared by scripts/run.sh and scripts/test.sh
# so that both use the same tree without rebuilding it. Line tables (-g1) are enough for the
# backtraces of a failing test or a crash and keep the build light on a small machine; the
# sanitizer tree is built at -O1, as the sanitizers' authors recommend.
normal_build_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
  -DLUMENFEED_BENCH=ON)
sanitizer_build_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
  -DLUMENFEED_SANITIZE=ON -DLUMENFEED_BENCH=OFF)
