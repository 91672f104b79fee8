# Front door: `make run` and `make test` work on a fresh Debian machine.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD := build
ASAN_BUILD := build-asan

# Libraries the player links, then the tools the tests use as oracles and checkers.
PACKAGES := cmake g++ make pkg-config libsdl2-dev libgif-dev liblz4-dev nettle-dev libpng-dev \
	libminizip-dev curl xdg-utils libgtest-dev libgmock-dev libbenchmark-dev \
	lua5.2 python3 python3-lz4 pngcheck imagemagick netpbm xvfb xauth xdotool x11-utils sox gifsicle valgrind \
	openmpt123 xmp icnsutils unzip strace

# Headless by default: tests and CI never need a display or a sound card.
export SDL_VIDEODRIVER ?= dummy
export SDL_AUDIODRIVER ?= dummy
export ASAN_OPTIONS ?= detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS ?= print_stacktrace=1:halt_on_error=1

.PHONY: all setup build build-asan test test-fast run bench fuzz fuzz-glyphs fuzz-compile fuzz-undump fuzz-preprocess fuzz-print fuzz-code fuzz-xm fuzz-text-cart fuzz-strlib fuzz-synth fuzz-audio fuzz-browse fuzz-forum fuzz-console-config fuzz-cart-files fuzz-url-cdata fuzz-pod-media fuzz-display fuzz-nfo clean

all: build

setup:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q && \
	  $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing; \
	fi

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVORN5_SANITIZE=ON -DVORN5_BENCH=OFF

build: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

build-asan: setup $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# The plain build, then the sanitizer build, each with its whole test suite.
test: build build-asan
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure
	cd $(ASAN_BUILD) && ctest -j $(JOBS) --output-on-failure -LE no-sanitize

# Only the plain build: the quick loop while working.
test-fast: build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure

run: build
	@if [ -x $(BUILD)/vorn5 ]; then \
	  cmake --build $(BUILD) --target data_pod 2>/dev/null || true; \
	  SDL_VIDEODRIVER= SDL_AUDIODRIVER= $(BUILD)/vorn5; \
	else \
	  echo "the player (build/vorn5) is not built yet: see README.md"; \
	fi

bench: build
	@for b in $(BUILD)/bench_*; do [ -x "$$b" ] && "$$b"; done
	/usr/bin/python3 bench/script/run_bench.py --vmtool $(BUILD)/vmtool
	/usr/bin/python3 bench/script/strlib/run_strlib_bench.py --vmtool $(BUILD)/vmtool
	/usr/bin/python3 bench/script/run_hostile.py --vmtool $(BUILD)/vmtool
	/usr/bin/python3 bench/console/bench_cartrun.py --cartrun $(BUILD)/cartrun
	/usr/bin/python3 bench/console/bench_api_memory.py --cartrun $(BUILD)/cartrun
	/usr/bin/python3 bench/console/bench_draw.py --cartrun $(BUILD)/cartrun
	/usr/bin/python3 bench/tools/bench_export.py --toolprobe $(BUILD)/toolprobe --datapod $(BUILD)/datapod --assets assets
	/usr/bin/python3 bench/frontend/bench_startup.py --vorn5 $(BUILD)/vorn5
	/usr/bin/python3 bench/frontend/bench_host_cpu.py --vorn5 $(BUILD)/vorn5 --datapod $(BUILD)/datapod --assets assets \
	  --floor $(BUILD)/sleep_floor

# A clang build with libFuzzer: runs the pod reader's fuzz target for FUZZ_SECONDS (default 60),
# seeded with tests/engine/fuzz_pod_seeds.
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 60
fuzz: setup
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVORN5_SANITIZE=ON -DVORN5_FUZZ=ON -DVORN5_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_pod
	mkdir -p $(FUZZ_BUILD)/corpus_pod
	$(FUZZ_BUILD)/fuzz_pod -max_total_time=$(FUZZ_SECONDS) -malloc_limit_mb=64 -dict=tests/engine/fuzz_pod.dict $(FUZZ_BUILD)/corpus_pod \
	  tests/engine/fuzz_pod_seeds

# The same for the glyph conversion (console text and UTF-8 both ways).
fuzz-glyphs: setup
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVORN5_SANITIZE=ON -DVORN5_FUZZ=ON -DVORN5_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_glyphs
	mkdir -p $(FUZZ_BUILD)/corpus_glyphs
	$(FUZZ_BUILD)/fuzz_glyphs -max_total_time=$(FUZZ_SECONDS) -malloc_limit_mb=64 $(FUZZ_BUILD)/corpus_glyphs

# The same for the script compiler (compile only), seeded with the compiler's corpus.
fuzz-compile: setup
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVORN5_SANITIZE=ON -DVORN5_FUZZ=ON -DVORN5_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_compile_libfuzzer
	mkdir -p $(FUZZ_BUILD)/corpus_compile
	$(FUZZ_BUILD)/fuzz_compile_libfuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 -malloc_limit_mb=256 \
	  -dict=tests/script/fuzz_compile.dict $(FUZZ_BUILD)/corpus_compile tests/script/corpus

# The same for the string library's pattern functions and format (-timeout: no
# input may run past the matcher's step budget), seeded with the library corpus.
fuzz-strlib: setup
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVORN5_SANITIZE=ON -DVORN5_FUZZ=ON -DVORN5_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_strlib_libfuzzer
	mkdir -p $(FUZZ_BUILD)/corpus_strlib
	$(FUZZ_BUILD)/fuzz_strlib_libfuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 -malloc_limit_mb=256 \
	  $(FUZZ_BUILD)/corpus_strlib tests/script/stdlib/corpus

# The same for the binary chunk reader (load only; VORN5_FUZZ_RUN=1 also runs
# what loads), seeded with the corpus's chunks, stripped and not.
fuzz-undump: setup
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVORN5_SANITIZE=ON -DVORN5_FUZZ=ON -DVORN5_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_undump_libfuzzer vmtool
	mkdir -p $(FUZZ_BUILD)/corpus_undump
	for f in tests/script/corpus/*.lua; do b=$$(basename $$f .lua); \
	  $(FUZZ_BUILD)/vmtool dump $$f -o $(FUZZ_BUILD)/corpus_undump/$$b.bin && \
	  $(FUZZ_BUILD)/vmtool dump -s $$f -o $(FUZZ_BUILD)/corpus_undump/$$b.s.bin || exit 1; done
	$(FUZZ_BUILD)/fuzz_undump_libfuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 -malloc_limit_mb=256 \
	  $(FUZZ_BUILD)/corpus_undump

# The same for the console tokenizer and preprocessor, seeded with the
# preprocessor's corpus, the nested case and earlier findings; inputs up to 64 KiB.
fuzz-preprocess: setup
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVORN5_SANITIZE=ON -DVORN5_FUZZ=ON -DVORN5_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_preprocess_libfuzzer
	mkdir -p $(FUZZ_BUILD)/corpus_preprocess
	cp tests/console/prep_corpus/*.lua tests/console/prep_nested20.lua tests/console/fuzz_seeds/*.lua \
	  $(FUZZ_BUILD)/corpus_preprocess/
	$(FUZZ_BUILD)/fuzz_preprocess_libfuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=65536 \
	  -malloc_limit_mb=256 -artifact_prefix=$(FUZZ_BUILD)/ $(FUZZ_BUILD)/corpus_preprocess

# The same for the print engine (texts and attribute registers) and the
# string readers split and tonum; inputs up to 16 KiB.
fuzz-print: setup
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVORN5_SANITIZE=ON -DVORN5_FUZZ=ON -DVORN5_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_print_libfuzzer
	mkdir -p $(FUZZ_BUILD)/corpus_print
	$(FUZZ_BUILD)/fuzz_print_libfuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=16384 \
	  -malloc_limit_mb=256 $(FUZZ_BUILD)/corpus_print

# The same for the code decoders (and the encoder's round trip), seeded with
# tagged, old and raw code areas; inputs up to 64 KiB.
fuzz-code: setup
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVORN5_SANITIZE=ON -DVORN5_FUZZ=ON -DVORN5_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_code_decoders_libfuzzer
	mkdir -p $(FUZZ_BUILD)/corpus_code
	cp tests/cart/fuzz_code_seeds/*.bin $(FUZZ_BUILD)/corpus_code/
	$(FUZZ_BUILD)/fuzz_code_decoders_libfuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=65536 \
	  -malloc_limit_mb=256 $(FUZZ_BUILD)/corpus_code

# The same for the XM reader and player, seeded with the XM fixtures and
# earlier findings.
fuzz-xm: setup
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVORN5_SANITIZE=ON -DVORN5_FUZZ=ON -DVORN5_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_xm_libfuzzer xm_fixtures
	mkdir -p $(FUZZ_BUILD)/corpus_xm
	$(FUZZ_BUILD)/fuzz_xm_libfuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=65536 \
	  -malloc_limit_mb=64 -artifact_prefix=$(FUZZ_BUILD)/ $(FUZZ_BUILD)/corpus_xm $(FUZZ_BUILD)/tests/engine/media/xm \
	  tests/engine/media/fuzz_xm_seeds

# The same for the text cart reader (and its write and read again), seeded
# with the text cart fixtures; inputs up to 1 MiB.
fuzz-text-cart: setup
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVORN5_SANITIZE=ON -DVORN5_FUZZ=ON -DVORN5_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_text_cart_libfuzzer
	mkdir -p $(FUZZ_BUILD)/corpus_text_cart
	cp tests/cart/fixtures/*.vn $(FUZZ_BUILD)/corpus_text_cart/
	$(FUZZ_BUILD)/fuzz_text_cart_libfuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=1048576 \
	  -malloc_limit_mb=512 $(FUZZ_BUILD)/corpus_text_cart

# The same for the node synthesizer (graphs built from the fuzz bytes).
fuzz-synth: setup
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVORN5_SANITIZE=ON -DVORN5_FUZZ=ON -DVORN5_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_synth_libfuzzer
	mkdir -p $(FUZZ_BUILD)/corpus_synth
	$(FUZZ_BUILD)/fuzz_synth_libfuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=60 -max_len=8192 \
	  -malloc_limit_mb=256 $(FUZZ_BUILD)/corpus_synth

# The same for the sound chip (sound memory, audio registers, sfx and song
# starts and mixing; the loop driver is fuzz_synth); inputs up to 8 KiB.
fuzz-audio: setup
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVORN5_SANITIZE=ON -DVORN5_FUZZ=ON -DVORN5_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_audio_libfuzzer
	mkdir -p $(FUZZ_BUILD)/corpus_audio
	$(FUZZ_BUILD)/fuzz_audio_libfuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=8192 \
	  -malloc_limit_mb=256 $(FUZZ_BUILD)/corpus_audio

# The same for the info files the cart downloads read.
fuzz-nfo: setup
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVORN5_SANITIZE=ON -DVORN5_FUZZ=ON -DVORN5_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_nfo_libfuzzer
	mkdir -p $(FUZZ_BUILD)/corpus_nfo
	cp tests/cart/fuzz_nfo_seeds/* $(FUZZ_BUILD)/corpus_nfo/
	$(FUZZ_BUILD)/fuzz_nfo_libfuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=65536 \
	  -malloc_limit_mb=256 $(FUZZ_BUILD)/corpus_nfo

# The same for the cart browser's listing images and favourites files,
# seeded with a listing page, a small PNG and a favourites file.
fuzz-browse: setup
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVORN5_SANITIZE=ON -DVORN5_FUZZ=ON -DVORN5_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_browse_files_libfuzzer
	mkdir -p $(FUZZ_BUILD)/corpus_browse
	cp tests/tools/fuzz_browse_seeds/* $(FUZZ_BUILD)/corpus_browse/
	$(FUZZ_BUILD)/fuzz_browse_files_libfuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=1048576 \
	  -malloc_limit_mb=256 $(FUZZ_BUILD)/corpus_browse

# The same for the forum text codes, seeded with sound, picture and cart texts.
fuzz-forum: setup
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVORN5_SANITIZE=ON -DVORN5_FUZZ=ON -DVORN5_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_forum_codes_libfuzzer
	mkdir -p $(FUZZ_BUILD)/corpus_forum
	cp tests/tools/fuzz_forum_seeds/* $(FUZZ_BUILD)/corpus_forum/
	$(FUZZ_BUILD)/fuzz_forum_codes_libfuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=65536 \
	  -malloc_limit_mb=256 $(FUZZ_BUILD)/corpus_forum

# The same for the console settings, seeded with the written section.
fuzz-console-config: setup
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVORN5_SANITIZE=ON -DVORN5_FUZZ=ON -DVORN5_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_console_config_libfuzzer
	mkdir -p $(FUZZ_BUILD)/corpus_console_config
	$(FUZZ_BUILD)/fuzz_console_config_libfuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=16384 \
	  $(FUZZ_BUILD)/corpus_console_config tests/frontend/golden

# The same for the any-format cart loader, seeded with the text cart
# fixtures and their PNG, ROM and Lua forms (made by carttool).
fuzz-cart-files: setup
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVORN5_SANITIZE=ON -DVORN5_FUZZ=ON -DVORN5_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_cart_files_libfuzzer carttool data_pod
	mkdir -p $(FUZZ_BUILD)/corpus_cart_files
	for f in tests/cart/fixtures/*.vn; do b=$$(basename $$f .vn); \
	  (printf '\003'; cat $$f) > $(FUZZ_BUILD)/corpus_cart_files/$$b.vn.seed; \
	  $(FUZZ_BUILD)/carttool --data $(FUZZ_BUILD)/data.pod convert $$f $(FUZZ_BUILD)/seed.vn.png > /dev/null && \
	  (printf '\000'; cat $(FUZZ_BUILD)/seed.vn.png) > $(FUZZ_BUILD)/corpus_cart_files/$$b.png.seed || exit 1; done
	$(FUZZ_BUILD)/fuzz_cart_files_libfuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=262144 \
	  -malloc_limit_mb=512 $(FUZZ_BUILD)/corpus_cart_files

# The same for the cart-address and save-data readers, seeded with their
# seed inputs.
fuzz-url-cdata: setup
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVORN5_SANITIZE=ON -DVORN5_FUZZ=ON -DVORN5_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_url_cdata_libfuzzer
	mkdir -p $(FUZZ_BUILD)/corpus_url_cdata
	cp tests/cart/fuzz_url_seeds/*.bin $(FUZZ_BUILD)/corpus_url_cdata/
	$(FUZZ_BUILD)/fuzz_url_cdata_libfuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=65536 \
	  $(FUZZ_BUILD)/corpus_url_cdata

# The same for the media chunks of pod files, seeded with pods of every media
# chunk kind that the bounded test writes into the corpus folder.
fuzz-pod-media: setup
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVORN5_SANITIZE=ON -DVORN5_FUZZ=ON -DVORN5_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_pod_media_libfuzzer engine_media_tests
	mkdir -p $(FUZZ_BUILD)/corpus_pod_media
	VORN5_WRITE_POD_MEDIA_SEEDS=$(FUZZ_BUILD)/corpus_pod_media $(FUZZ_BUILD)/engine_media_tests \
	  --gtest_filter='PodMediaFuzz.*' >/dev/null
	$(FUZZ_BUILD)/fuzz_pod_media_libfuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=65536 \
	  -malloc_limit_mb=64 -dict=tests/engine/fuzz_pod.dict $(FUZZ_BUILD)/corpus_pod_media

# The same for the display output stage (random screens, registers and modes).
fuzz-display: setup
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVORN5_SANITIZE=ON -DVORN5_FUZZ=ON -DVORN5_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_display_libfuzzer
	mkdir -p $(FUZZ_BUILD)/corpus_display
	$(FUZZ_BUILD)/fuzz_display_libfuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=20000 \
	  -malloc_limit_mb=64 $(FUZZ_BUILD)/corpus_display

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
