# Helpers shared by start, stop and watchdog (sourced, not run).

# A zombie counts as ended: its reaper may be slow, and it holds nothing.
alive() {
    local stat
    kill -0 "$1" 2>/dev/null || return 1
    stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
    stat="${stat##*) }"
    [ "${stat:0:1}" != Z ]
}

# Whether something accepts connections on a loopback port.
port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# Whether process $1 itself listens on loopback port $2: one of its
# descriptors is the listening socket that /proc/net/tcp lists for the port.
# (A port chosen free may be taken by another program before ours binds it.)
listens_on() {
    local pid="$1" hex inode
    hex="$(printf '%04X' "$2")"
    for inode in $(awk -v port=":$hex" '$4 == "0A" && substr($2, length($2) - 4) == port { print $10 }' \
        /proc/net/tcp 2>/dev/null); do
        find "/proc/$pid/fd" -maxdepth 1 -lname "socket:\[$inode\]" 2>/dev/null | grep -q . && return 0
    done
    return 1
}
