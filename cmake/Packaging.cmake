# install rules and the Debian package
