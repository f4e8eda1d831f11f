# Sourced by the package checks. build_deb BUILD_DIR SCRATCH_DIR VERSION:
# makes the Debian package from the build tree into a new SCRATCH_DIR and
# sets DEB to its path; on failure prints why and exits 1.
build_deb() {
    local build=$1 out=$2 version=$3
    rm -rf "$out"
    mkdir -p "$out"
    if ! cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
        cat "$out/cpack.log"
        echo "FAIL: cpack"
        exit 1
    fi
    DEB=$out/qot2009_${version}_$(dpkg --print-architecture).deb
    if [ ! -f "$DEB" ]; then
        echo "FAIL: cpack wrote no $(basename "$DEB"); it wrote:"
        ls "$out"
        exit 1
    fi
}
