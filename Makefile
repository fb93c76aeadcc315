# make        installs what the build needs (first run), builds build/Pelkad.gau
# make test   everything make does, then every test under Wine
# make preview  contact sheets of every gauge into build/preview/
# make bench  benchmarks (they print figures; they never fail)
# make artwork  redraws resources/bitmaps/ from the artwork generator
# make fuzz   fuzzes the preview host's module reader (clang's libFuzzer)

.PHONY: all deps native windows test preview bench artwork fuzz clean

all: windows

deps:
	@tools/install-deps

native: deps
	cmake --preset native >/dev/null
	cmake --build --preset native

windows: native
	cmake --preset windows >/dev/null
	cmake --build --preset windows

test: windows
	ctest --preset windows

preview: windows
	tools/gauge-preview sheet-all build/preview

bench: windows
	cmake --build --preset windows --target benchmarks
	tools/run-benchmarks

artwork: native
	build/native/artwork/pelkad-artwork write resources/bitmaps

fuzz: windows
	@tools/install-deps clang libclang-rt-14-dev
	cmake --preset native >/dev/null
	cmake --build --preset native --target fuzz-inspect

clean:
	rm -rf build
