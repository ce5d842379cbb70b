#!/bin/sh
# Runs a test program in a network of its own (user, network and mount
# namespaces): the loopback, one made-up interface, and the machine's name
# server moved to the loopback's port 53, where the test may listen for the
# names a page looks up. Nothing the program sends leaves it.
set -e
if [ "$1" != "--inside" ]; then
    exec unshare --user --map-root-user --net --mount sh "$0" --inside "$@"
fi
shift
ip link set lo up
ip link add tt0 type veth peer name tt1
ip addr add 10.77.0.1/24 dev tt0
ip link set tt1 up
ip link set tt0 up
conf=$(mktemp)
echo "nameserver 127.0.0.1" >"$conf"
mount --bind "$conf" /etc/resolv.conf
rm -f "$conf"
export TESSORA_TEST_OFFLINE_NET=1
exec "$@"
