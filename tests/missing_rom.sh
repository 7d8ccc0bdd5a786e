#!/bin/sh
# Stands in for a test built from a public test ROM that was missing when the
# build was configured: a skip (exit 77) that names the ROM, or a failure when
# CYC_REQUIRE_TESTROMS is set (CI always has the ROMs).
case "${CYC_REQUIRE_TESTROMS:-0}" in
  ""|0) echo "public test ROM not found: $1 (expected ../shared/testroms beside the repository; reconfigure once it is there)"
        exit 77 ;;
  *) echo "public test ROM not found: $1 (CYC_REQUIRE_TESTROMS is set)" >&2
     exit 1 ;;
esac
