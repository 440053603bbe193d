# shellcheck shell=bash
# Sourced by the regex rows: the ~90 MB page-like code page 936 corpus, made once, in $corpus.
corpus=bench/data/corpus936.html
if [[ ! -s $corpus ]]; then
  mkdir -p bench/data
  python3 bench/make_corpus.py "$corpus.tmp" && mv "$corpus.tmp" "$corpus"
fi
