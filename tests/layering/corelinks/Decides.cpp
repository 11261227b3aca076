// A source for the targets of the layering tests; never compiled.
