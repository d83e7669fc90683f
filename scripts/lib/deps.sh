# Installs the Debian packages the board needs to build, test and run (lrzsz
# for its ZMODEM transfers), and any named as arguments, when one is missing.
# Sourced by scripts/demo and scripts/test.
corv_install_deps() {
    local pkgs=(cmake ninja-build g++ make pkg-config libgtest-dev libgmock-dev
                libbenchmark-dev libvterm-dev libtomlplusplus-dev lrzsz "$@")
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

# The daemons and clients of callers over telnet and SSH, and the SMTP server
# and client that internet mail is tested through, which the end-to-end
# tests start on the loopback address. Only scripts/test installs
# them: on a machine run by systemd the SSH server package also starts the
# system's own sshd.
corv_remote_pkgs=(openssh-server openssh-client inetutils-telnetd inetutils-telnet socat
                  python3-aiosmtpd msmtp)
