#!/usr/bin/env bash
echo "The demo comes with the update run."
