# Sourced by the scripts that build in the checkout and install into the home folder:
# run through sudo they would install into root's home and leave root-owned files in
# the user's checkout. They ask for sudo themselves, for apt-get only.
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "${SUDO_USER}" != root ]; then
  echo "$(basename "$0"): run this as ${SUDO_USER}, without sudo; it asks for sudo itself, only to install packages" >&2
  exit 1
fi
