#!/usr/bin/env ruby
# frozen_string_literal: true
#
# A pure-Ruby pipeline to compare project_bench against: every data file of a
# project through Marshal.load and Psych's YAML.dump (unpack), then back through
# YAML.unsafe_load and Marshal.dump (pack); the scripts archive through Zlib.
# Nothing is written into the project: the output goes to a scratch folder.
#
# Usage:
#   ruby tools/bench_ruby_pipeline.rb PROJECT_DIR [REPEAT]
#   ruby tools/bench_ruby_pipeline.rb --process unpack|pack PROJECT_DIR SCRATCH
#
# Prints the best wall time of REPEAT runs (default 3) for unpack and pack,
# timed inside Ruby. The --process form runs one step and prints nothing.

require 'fileutils'
require 'tmpdir'
require 'yaml'
require 'zlib'

# Classes the data files name are made up on first sight; the engine's
# user-defined dumps (Table, Color, Tone, Rect) keep their bytes.
module AutoClasses
  def self.define(path)
    path.split('::').inject(Object) do |mod, name|
      mod.const_defined?(name, false) ? mod.const_get(name, false) : mod.const_set(name, Class.new)
    end
  end
end

%w[Table Color Tone Rect].each do |name|
  Object.const_set(name, Class.new do
    attr_accessor :bytes
    define_singleton_method(:_load) { |b| allocate.tap { |o| o.bytes = b } }
    define_method(:_dump) { |_level| bytes }
  end)
end

def load_data(bytes)
  Marshal.load(bytes)
rescue ArgumentError => e
  raise unless e.message =~ %r{undefined class/module (\S+)}
  AutoClasses.define(Regexp.last_match(1).sub(/::\z/, ''))
  retry
end

def clock
  t = Process.clock_gettime(Process::CLOCK_MONOTONIC)
  yield
  Process.clock_gettime(Process::CLOCK_MONOTONIC) - t
end

def load_yaml(text)
  YAML.unsafe_load(text)
rescue ArgumentError => e
  raise unless e.message =~ %r{undefined class/module (\S+)}
  AutoClasses.define(Regexp.last_match(1).sub(/::\z/, ''))
  retry
end

# With --process, one step in a process of its own, as a user runs it: the
# caller times the whole process, Ruby's start-up included. `unpack` fills
# SCRATCH; `pack` reads what an unpack left there.
process = nil
if ARGV[0] == '--process'
  process = ARGV[1]
  abort 'usage: bench_ruby_pipeline.rb --process unpack|pack PROJECT_DIR SCRATCH' unless %w[unpack pack].include?(process) && ARGV[3]
  project = ARGV[2]
  scratch = ARGV[3]
else
  project = ARGV[0] or abort 'usage: bench_ruby_pipeline.rb PROJECT_DIR [REPEAT]'
  repeat = (ARGV[1] || 3).to_i
  scratch = Dir.mktmpdir('tavrel-ruby-bench')
  at_exit { FileUtils.rm_rf(scratch) }
end
files = Dir.children(File.join(project, 'Data')).select { |n| n =~ /\.(rxdata|rvdata2?)\z/ }

scripts = [] # [id, title, file] of the archive's scripts, in order
unpack = lambda do
  files.each do |name|
    bytes = File.binread(File.join(project, 'Data', name))
    base = File.basename(name, '.*')
    if base == 'Scripts'
      scripts = load_data(bytes).each_with_index.map do |(id, title, src), i|
        file = File.join(scratch, format('%04d_%d.rb', i + 1, id))
        File.binwrite(file, Zlib::Inflate.inflate(src))
        [id, title, file]
      end
    else
      File.write(File.join(scratch, "#{base}.yaml"), YAML.dump(load_data(bytes)))
    end
  end
end

pack = lambda do
  Dir.glob(File.join(scratch, '*.yaml')).each do |path|
    File.binwrite(path.sub(/\.yaml\z/, '.data'), Marshal.dump(load_yaml(File.read(path))))
  end
  unless scripts.empty?
    archive = scripts.map { |id, title, file| [id, title, Zlib::Deflate.deflate(File.binread(file))] }
    File.binwrite(File.join(scratch, 'Scripts.data'), Marshal.dump(archive))
  end
end

if process == 'unpack'
  unpack.call
  File.binwrite(File.join(scratch, 'scripts.index'), Marshal.dump(scripts))
  exit 0
elsif process == 'pack'
  index = File.join(scratch, 'scripts.index')
  scripts = Marshal.load(File.binread(index)) if File.exist?(index)
  pack.call
  exit 0
end

unpack.call # defines the classes and fills the scratch folder
best = ->(job) { Array.new(repeat) { clock(&job) }.min }
printf("%-40s unpack %9.1f ms   pack %9.1f ms   (%d files, best of %d)\n",
       File.basename(project), best.call(unpack) * 1000, best.call(pack) * 1000, files.size, repeat)
