# Sourced first by an end-to-end script that runs build/pache. The lock of
# a user lies in /run/user/UID or /tmp/pache-UID whatever the environment,
# so runs of other scripts on this machine would meet it: the script is run
# again in a mount namespace of its own, where /run/user is empty and
# /tmp/pache-UID (for the user and for "nobody", uid 65534) is an empty
# tmpfs private to the script and its children.
if [ -z "${PACHE_E2E_OWN_LOCKS:-}" ]; then
  export PACHE_E2E_OWN_LOCKS=1
  if unshare --mount --propagation private true 2>/dev/null; then
    exec unshare --mount --propagation private bash -c '
      if [ -d /run/user ]; then mount -t tmpfs -o mode=0755 none /run/user || exit 1; fi
      for uid in "$(id -u)" 65534; do
        folder=/tmp/pache-$uid
        [ -d "$folder" ] || { mkdir -m 700 "$folder" && chown "$uid:$uid" "$folder"; }
        mount -t tmpfs -o "mode=0700,uid=$uid,gid=$uid" none "$folder" || exit 1
      done
      exec bash "$0" "$@"' "${BASH_SOURCE[1]}" "$@"
  fi
  echo "note: no mount namespace of its own: runs share the user's lock folder" >&2
fi
