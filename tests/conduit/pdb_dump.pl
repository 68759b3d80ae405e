#!/usr/bin/perl
# Prints a Palm database file as Debian's Palm::PDB reads it, in the form that
# `make_test_handheld --dump` prints from our own reader, so that a test can compare the
# two: name, type, creator, record count, then each record's identifier, attribute byte
# and bytes in hexadecimal.
use strict;
use warnings;
use Palm::PDB;
use Palm::Raw;

my $pdb = Palm::PDB->new;
$pdb->Load($ARGV[0]);
printf "name %s\ntype %s\ncreator %s\nrecords %d\n", $pdb->{name}, $pdb->{type}, $pdb->{creator},
    scalar @{$pdb->{records}};
for my $record (@{$pdb->{records}}) {
  my $a = $record->{attributes};
  my $byte = 0;
  $byte |= 0x80 if $a->{expunged};
  $byte |= 0x40 if $a->{dirty};
  $byte |= 0x20 if $a->{deleted};
  $byte |= 0x10 if $a->{private};
  if ($byte & 0xa0) { $byte |= 0x08 if $a->{archive}; } else { $byte |= $record->{category} & 0x0f; }
  printf "record %d %d %s\n", $record->{id}, $byte, unpack("H*", $record->{data});
}
