// The scanner; implemented with the foundation work.
