// The empty program: no name, no native units, so no ROM verification.
