# Shortcuts; the scripts under scripts/ do the work.
.PHONY: package demo test format

package:
	scripts/package.sh

demo:
	scripts/demo.sh

test:
	scripts/test.sh

format:
	scripts/format.sh
