# Installs the Debian packages the board needs to build and test, when any is
# missing. Sourced by scripts/demo and scripts/test.
corv_install_deps() {
    local pkgs=(cmake ninja-build g++ make pkg-config libgtest-dev libgmock-dev
                libbenchmark-dev libvterm-dev libtomlplusplus-dev)
    local missing=()
    for p in "${pkgs[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if ((${#missing[@]})); then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -ne 0 ] && sudo="sudo"
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get update
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
    fi
}
